/* RETRACE.COM: one 64 KB segment shared by code, data and stack. DOS loads the image at offset
   0x100, after the program segment prefix. The intro block is the image's last part, so that
   retrace-make can put an intro with a longer tune in its place: the tune then runs on into the
   room between the image and the uninitialised data, which with the stack sits at the top of the
   segment and takes no room in the file. The word after the start-up's first instruction holds
   where that room ends (startup.S). */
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
  .intro : {
    KEEP(*(retrace_intro))
  }
  __image_end = .;

  /* The stack's top at 0xFFF0, the uninitialised data right below it. */
  . = (0xFFF0 - STACK_BYTES - SIZEOF(.bss)) & ~15;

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

/* The stack's top is 0xFFF0 by construction, so that pushes never wrap the stack pointer past the
   segment's end. (The layout is computed in passes, the first with the data's size still 0, so a
   check of the stack's top would fail in that pass.) */
ASSERT(__image_end <= __bss_start, "the .COM: code, data and stack do not fit in its 64 KB segment")
