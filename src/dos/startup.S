// Entry of the .COM: DOS has loaded the image at offset 0x100 of one segment, with CS = DS = ES =
// SS = the program segment prefix. The compiled code addresses memory with 32-bit registers, so
// the upper halves of the stack pointer must be zero before the first call.
    .code16
    .section .text.start, "ax", @progbits
    .globl _start
_start:
    jmp     1f
    // Where the room after the image ends: an intro put into this program in place of the
    // built-in one may fill the image's last part, its tune, up to here.
    .ascii  "RETRACE-ROOM"
    .word   __bss_start
1:  cli
    movl    $__stack_top, %esp
    sti
    cld
    // Uninitialised data, the program state among it, starts as zeros.
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep stosb %al, %es:(%di)
    // Constructors of the program's globals, in link order.
    movl    $__init_array_start, %ebx
1:  cmpl    $__init_array_end, %ebx
    jae     2f
    calll   *(%ebx)
    addl    $4, %ebx
    jmp     1b
    // The run-time's start-up, then the main sequence, then program end with exit code 0.
2:  calll   RetraceDosStart
    hlt
