/* SPDX-License-Identifier: MIT */
/* Added to the default link script of MinGW-w64's ld (INSERT keeps the
   rest of it): the ".ident" strings that GCC puts into every object, in a
   PE object the section .rdata$zzz, are dropped instead of merged into the
   program's .rdata. Nothing refers to them. */
SECTIONS
{
  /DISCARD/ : { *(.rdata$zzz) }
}
INSERT BEFORE .rdata;
