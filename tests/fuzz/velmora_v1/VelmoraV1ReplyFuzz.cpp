// Dialect-1 replies (the keyboard controller's description) through the protocol object.
#include "tests/support/VelmoraReplyTarget.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    nrv::fuzz::LeaveLeakChecksToTheExit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static nrv::fuzz::VelmoraReplyRig* const rig = nrv::fuzz::PrepareVelmoraReplies("Kestrel49.json");
    return nrv::fuzz::RunVelmoraReplyInput(*rig, data, size);
}
