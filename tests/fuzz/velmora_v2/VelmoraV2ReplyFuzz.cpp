// Dialect-2 replies (the sequencer's description, with a range step) through the protocol object.
#include "tests/support/VelmoraReplyTarget.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    nrv::fuzz::LeaveLeakChecksToTheExit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static nrv::fuzz::VelmoraReplyRig* const rig = nrv::fuzz::PrepareVelmoraReplies("Stepra.json");
    return nrv::fuzz::RunVelmoraReplyInput(*rig, data, size);
}
