/* Link script addition of the release program: start-up stubs in front of its code. */
/* The call stubs of the C library's functions chosen for the processor, and the start and end
   code, would otherwise come after all the code: then they alone would need its last 64 KB. */
SECTIONS {
  .iplt : { *(.iplt) }
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
} INSERT BEFORE .text;
