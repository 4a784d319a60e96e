// Libraries that JUCE's modules refer to directly but that most starts never use: libGL (the
// OpenGL 1.0 and 1.1 functions JUCE's OpenGL module binds by address, GlEntryPoints.inc) and the
// audio codecs behind JUCE's FLAC and Ogg Vorbis formats (CodecEntryPoints.inc). Linking them would
// map each, with what it depends on, at every start. Instead this file defines each of their
// symbols as a jump through a slot of its own. A slot starts out at its resolver: the first call
// of the function loads its library through the dynamic-library seam, fills the slot with the
// library's function and continues into it with the caller's arguments and return address
// untouched, so every signature is served alike. When the library cannot be loaded the functions
// return zero (no OpenGL visual or context, no decoder), which JUCE takes as a failure.
#include "platform/DynamicLibrary.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#if !defined(__x86_64__) || !defined(__linux__)
#error "The on-demand entry points are written for x86-64 Linux."
#endif

namespace
{
// The libraries loaded so far, by file name; RTLD_LOCAL keeps their symbols out of the global
// namespace, where these very names are defined. Never released.
void* Library(const char* fileName)
{
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = loaded.find(fileName);
    if (found != loaded.end())
        return found->second;
    void* library = nrv::platform::OpenDynamicLibrary(fileName);
    loaded.emplace(fileName, library);
    return library;
}
} // namespace

extern "C"
{
    // What a function of a library that cannot be loaded does: returns zero.
    __attribute__((visibility("hidden"))) void nrv_on_demand_unavailable();

    // `slot` holds the function once found; the library's file name and the function's name
    // follow it.
    __attribute__((visibility("hidden"), used)) void* nrv_on_demand_resolve(void** slot)
    {
        const char* library = reinterpret_cast<const char*>(slot + 1);
        const char* name = library + std::strlen(library) + 1;
        void* function = nrv::platform::FindDynamicSymbol(Library(library), name);
        if (function == nullptr)
            function = reinterpret_cast<void*>(&nrv_on_demand_unavailable);
        __atomic_store_n(slot, function, __ATOMIC_RELEASE);
        return function;
    }
}

// Each entry point jumps to its slot's function once there is one, else to the resolver with the
// slot's address in r11 (a scratch register no call passes arguments in). The resolver keeps every
// argument register, integer and vector, across the lookup; the stack is as the caller left it.
#define NRV_ON_DEMAND_TEXT2(x) #x
#define NRV_ON_DEMAND_TEXT(x) NRV_ON_DEMAND_TEXT2(x)
#define NRV_ON_DEMAND_ENTRY(library, name)                                                                             \
    ".data\n"                                                                                                          \
    ".p2align 3\n"                                                                                                     \
    "nrv_on_demand_slot_" #name ":\n"                                                                                  \
    "  .quad 0\n"                                                                                                      \
    "  .asciz \"" NRV_ON_DEMAND_TEXT(library) "\"\n"                                                                   \
                                              "  .asciz \"" #name "\"\n"                                               \
                                              ".text\n"                                                                \
                                              ".globl " #name "\n"                                                     \
                                              ".type " #name ", @function\n"                                           \
                                              ".p2align 4\n" #name ":\n"                                               \
                                              "  movq nrv_on_demand_slot_" #name "(%rip), %r11\n"                      \
                                              "  testq %r11, %r11\n"                                                   \
                                              "  jz 1f\n"                                                              \
                                              "  jmp *%r11\n"                                                          \
                                              "1:\n"                                                                   \
                                              "  leaq nrv_on_demand_slot_" #name "(%rip), %r11\n"                      \
                                              "  jmp nrv_on_demand_resolve_and_call\n"                                 \
                                              ".size " #name ", .-" #name "\n"
// The libraries' file names come from the build (their SONAME), bare: NRV_SONAME_GL and so on.
#define NRV_GL_ENTRY(name) NRV_ON_DEMAND_ENTRY(NRV_SONAME_GL, name)
#define NRV_CODEC_ENTRY(library, name) NRV_ON_DEMAND_ENTRY(NRV_SONAME_##library, name)

asm(".text\n"
    ".p2align 4\n"
    ".type nrv_on_demand_unavailable, @function\n"
    "nrv_on_demand_unavailable:\n"
    "  xorl %eax, %eax\n"
    "  xorps %xmm0, %xmm0\n"
    "  ret\n"
    ".size nrv_on_demand_unavailable, .-nrv_on_demand_unavailable\n"
    ".p2align 4\n"
    ".type nrv_on_demand_resolve_and_call, @function\n"
    "nrv_on_demand_resolve_and_call:\n"
    // Entered with the stack 8 off a 16-byte boundary (the caller's return address): seven
    // pushes and 128 bytes leave it aligned for the call.
    "  pushq %rdi\n"
    "  pushq %rsi\n"
    "  pushq %rdx\n"
    "  pushq %rcx\n"
    "  pushq %r8\n"
    "  pushq %r9\n"
    "  pushq %rax\n"
    "  subq $128, %rsp\n"
    "  movdqu %xmm0, 0(%rsp)\n"
    "  movdqu %xmm1, 16(%rsp)\n"
    "  movdqu %xmm2, 32(%rsp)\n"
    "  movdqu %xmm3, 48(%rsp)\n"
    "  movdqu %xmm4, 64(%rsp)\n"
    "  movdqu %xmm5, 80(%rsp)\n"
    "  movdqu %xmm6, 96(%rsp)\n"
    "  movdqu %xmm7, 112(%rsp)\n"
    "  movq %r11, %rdi\n"
    "  call nrv_on_demand_resolve\n"
    "  movq %rax, %r11\n"
    "  movdqu 0(%rsp), %xmm0\n"
    "  movdqu 16(%rsp), %xmm1\n"
    "  movdqu 32(%rsp), %xmm2\n"
    "  movdqu 48(%rsp), %xmm3\n"
    "  movdqu 64(%rsp), %xmm4\n"
    "  movdqu 80(%rsp), %xmm5\n"
    "  movdqu 96(%rsp), %xmm6\n"
    "  movdqu 112(%rsp), %xmm7\n"
    "  addq $128, %rsp\n"
    "  popq %rax\n"
    "  popq %r9\n"
    "  popq %r8\n"
    "  popq %rcx\n"
    "  popq %rdx\n"
    "  popq %rsi\n"
    "  popq %rdi\n"
    "  jmp *%r11\n"
    ".size nrv_on_demand_resolve_and_call, .-nrv_on_demand_resolve_and_call\n"
#include "platform/CodecEntryPoints.inc"
#include "platform/GlEntryPoints.inc"
);
