// JUCE's OpenGL module refers to libGL's functions directly (GlEntryPoints.inc), so linking it
// would map libGL, its dispatch library and GLX at every start although most starts never draw
// with OpenGL. Instead this file defines each of those symbols as a jump through a slot of its
// own. A slot starts out at its resolver: the first call of the function loads libGL through the
// dynamic-library seam, fills the slot with the library's function and continues into it with the
// caller's arguments and return address untouched, so every signature is served alike. When
// libGL cannot be loaded, the functions return zero (no visual, no context), which JUCE takes as
// a context that cannot be made.
#include "platform/DynamicLibrary.h"

#include <cstddef>

#if !defined(__x86_64__) || !defined(__linux__)
#error "The on-demand OpenGL entry points are written for x86-64 Linux."
#endif

namespace
{
void* Library()
{
    // Loaded once for every thread; RTLD_LOCAL keeps its symbols out of the global namespace,
    // where these very names are defined.
    static void* const library = nrv::platform::OpenDynamicLibrary("libGL.so.1");
    return library;
}
} // namespace

extern "C"
{
    // What a function of a library that cannot be loaded does: returns zero.
    __attribute__((visibility("hidden"))) void nrv_gl_unavailable();

    // `slot` holds the function once found, the function's name follows it.
    __attribute__((visibility("hidden"), used)) void* nrv_gl_resolve(void** slot)
    {
        const char* name = reinterpret_cast<const char*>(slot + 1);
        void* function = nrv::platform::FindDynamicSymbol(Library(), name);
        if (function == nullptr)
            function = reinterpret_cast<void*>(&nrv_gl_unavailable);
        __atomic_store_n(slot, function, __ATOMIC_RELEASE);
        return function;
    }
}

// Each entry point jumps to its slot's function once there is one, else to the resolver with the
// slot's address in r11 (a scratch register no call passes arguments in). The resolver keeps every
// argument register, integer and vector, across the lookup; the stack is as the caller left it.
#define NRV_GL_ENTRY(name)                                                                                             \
    ".data\n"                                                                                                          \
    ".p2align 3\n"                                                                                                     \
    "nrv_gl_slot_" #name ":\n"                                                                                         \
    "  .quad 0\n"                                                                                                      \
    "  .asciz \"" #name "\"\n"                                                                                         \
    ".text\n"                                                                                                          \
    ".globl " #name "\n"                                                                                               \
    ".type " #name ", @function\n"                                                                                     \
    ".p2align 4\n" #name ":\n"                                                                                         \
    "  movq nrv_gl_slot_" #name "(%rip), %r11\n"                                                                       \
    "  testq %r11, %r11\n"                                                                                             \
    "  jz 1f\n"                                                                                                        \
    "  jmp *%r11\n"                                                                                                    \
    "1:\n"                                                                                                             \
    "  leaq nrv_gl_slot_" #name "(%rip), %r11\n"                                                                       \
    "  jmp nrv_gl_resolve_and_call\n"                                                                                  \
    ".size " #name ", .-" #name "\n"

asm(".text\n"
    ".p2align 4\n"
    ".type nrv_gl_unavailable, @function\n"
    "nrv_gl_unavailable:\n"
    "  xorl %eax, %eax\n"
    "  xorps %xmm0, %xmm0\n"
    "  ret\n"
    ".size nrv_gl_unavailable, .-nrv_gl_unavailable\n"
    ".p2align 4\n"
    ".type nrv_gl_resolve_and_call, @function\n"
    "nrv_gl_resolve_and_call:\n"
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
    "  call nrv_gl_resolve\n"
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
    ".size nrv_gl_resolve_and_call, .-nrv_gl_resolve_and_call\n"
#include "platform/GlEntryPoints.inc"
);
#undef NRV_GL_ENTRY
