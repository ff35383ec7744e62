/* RETRACE.COM: one 64 KB segment shared by code, data and stack. DOS loads the image at offset
   0x100, after the program segment prefix; uninitialised data and the stack follow the image and
   take no room in the file. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = 4096;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
  }
  .data : {
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
  }
  __image_end = .;

  /* Everything that starts as zeros, the program state among it: cleared by the start-up. */
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    *(retrace_state)
    . = ALIGN(16);
    __bss_end = .;
  }
  .stack (NOLOAD) : {
    . = . + STACK_BYTES;
    . = ALIGN(16);
    __stack_top = .;
  }

  /DISCARD/ : {
    *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*)
  }
}

/* The stack pointer stays below 0xFFF0 so that pushes never wrap it past the segment's end. */
ASSERT(__stack_top <= 0xFFF0, "the .COM: code, data and stack do not fit in its 64 KB segment")
