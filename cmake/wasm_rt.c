/* Bookworm's wasm32 compiler-rt builtins are built with stack protection and
   refer to these two symbols; wasi-libc does not provide them. */
unsigned long __stack_chk_guard = 0x5e1f00d5ul;
void __stack_chk_fail(void) { __builtin_trap(); }

/* Bookworm's wasi-libc is built without bulk memory, so its memcpy, memmove
   and memset copy a word at a time; libc++'s precompiled string and vector
   code calls them for every insertion into a long text (a whole document's
   bytes moved on each Enter). These take their place in the module as single
   memory.copy and memory.fill instructions: the compiler lowers each builtin
   to the instruction when bulk memory is enabled, never to a call. */
#include <stddef.h>
void* memcpy(void* restrict dst, const void* restrict src, size_t n) {
  __builtin_memcpy(dst, src, n);
  return dst;
}
void* memmove(void* dst, const void* src, size_t n) {
  __builtin_memmove(dst, src, n);
  return dst;
}
void* memset(void* dst, int c, size_t n) {
  __builtin_memset(dst, c, n);
  return dst;
}
