/* Bookworm's wasm32 compiler-rt builtins are built with stack protection and
   refer to these two symbols; wasi-libc does not provide them. */
unsigned long __stack_chk_guard = 0x5e1f00d5ul;
void __stack_chk_fail(void) { __builtin_trap(); }
