// Interrupt entries of the program and of its run-time. An interrupt can arrive while any code
// runs, on any stack (a BIOS service, DOS), so the entries switch to a stack of their own in the
// program segment before they run compiled code, which takes SS = DS = ES and a zero upper half
// of ESP for granted.
    .code16

    .section .bss, "aw", @nobits
    .balign 16
retrace_interrupt_stack:
    .skip   1024
retrace_interrupt_stack_top:
    // The interrupted code's ESP (4 bytes) and SS (2 bytes), in the layout lss reads.
retrace_interrupt_saved_stack:
    .skip   8

    .text

// The timer handler's entry (vector 8). Interrupts stay disabled throughout: the entry never
// enables them and cannot nest. When the body asks for a hand-over, every register is restored,
// the interrupt's return frame stays on the interrupted stack and the entry jumps on to the
// requested handler; otherwise it returns with iret (the body has sent its own end of interrupt).
    .globl retrace_interrupt_entry
retrace_interrupt_entry:
    movl    %esp, %cs:retrace_interrupt_saved_stack
    movw    %ss, %cs:retrace_interrupt_saved_stack+4
    pushw   %cs
    popw    %ss
    movl    $retrace_interrupt_stack_top, %esp
    pushal
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    pushw   %cs
    popw    %ds
    pushw   %cs
    popw    %es
    cld
    calll   *retrace_interrupt_body
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    lssl    %cs:retrace_interrupt_saved_stack, %esp
    // The test below must not leave its mark in the flags the next handler sees.
    pushfw
    cmpb    $0, %cs:retrace_chain_requested
    jne     1f
    popfw
    iretw
1:  movb    $0, %cs:retrace_chain_requested
    popfw
    ljmpw   *%cs:retrace_chain_target

// Vector 0, divide error: run-time error 200 at the faulting instruction, whose CS:IP the
// processor has pushed. The interrupted code is abandoned, so the main stack starts afresh.
    .globl retrace_divide_error_entry
retrace_divide_error_entry:
    movw    %sp, %bp
    movzwl  (%bp), %eax
    movzwl  2(%bp), %edx
    pushw   %cs
    popw    %ss
    movl    $__stack_top, %esp
    pushw   %cs
    popw    %ds
    pushw   %cs
    popw    %es
    cld
    sti
    pushl   %eax
    pushl   %edx
    calll   RetraceDivideError
    hlt

// Vector 0x23, a break request (Ctrl+C, Ctrl+Break) seen by DOS: the program ends with exit
// code 255 and no report; DOS allows a break handler to end the process this way.
    .globl retrace_break_entry
retrace_break_entry:
    pushw   %cs
    popw    %ss
    movl    $__stack_top, %esp
    pushw   %cs
    popw    %ds
    pushw   %cs
    popw    %es
    cld
    sti
    calll   RetraceBreak
    hlt

// Vector 0x24, a critical error of a DOS call: fail the call (AL = 3) instead of asking the user.
    .globl retrace_critical_error_entry
retrace_critical_error_entry:
    movb    $3, %al
    iretw

// Vector 0x3F, the overlay manager's call: this program has no overlays.
    .globl retrace_overlay_entry
retrace_overlay_entry:
    iretw
