#!/usr/bin/env python3
"""Writes unicode_table.inc: the characters the programs name in messages and upper-case when a
font has no small letters. The ranges and the rules below are ours; the names, case mappings and
decompositions come from the Unicode data Python carries (no network):

    python3 src/host/console/make_unicode_table.py > src/host/console/unicode_table.inc
"""
import unicodedata

# The scripts a page may be written in, and the punctuation and spaces editors put in for
# look-alikes of ASCII.
RANGES = [
    (0x00A0, 0x024F),  # Latin-1 Supplement, Latin Extended-A and -B
    (0x0300, 0x036F),  # combining marks (text written decomposed)
    (0x0370, 0x03FF),  # Greek
    (0x0400, 0x045F),  # Cyrillic: Russian, Ukrainian, Belarusian, Serbian, Macedonian, Bulgarian
    (0x0490, 0x0491),  # Ukrainian ghe with upturn
    (0x1E80, 0x1E85),  # Welsh w with accents
    (0x1E9E, 0x1E9E),  # Latin capital sharp s
    (0x1EA0, 0x1EF9),  # Vietnamese
    (0x2000, 0x206F),  # General Punctuation: spaces, dashes, quotes, invisible marks
    (0x20AC, 0x20AC),  # euro sign
    (0x2122, 0x2122),  # trade mark sign
    (0x2212, 0x2212),  # minus sign
    (0x3000, 0x3000),  # ideographic space
    (0xFEFF, 0xFEFF),  # zero width no-break space (a byte-order mark inside a text)
    (0xFFFD, 0xFFFD),  # replacement character
]

# Marks that make a letter of its own: the letter is not shown without them (Cyrillic short i).
KEEP_MARKS = {0x0439, 0x0419}

# Controls have no names in the data; these are the ones a text file may hold by mistake.
CONTROL_NAMES = {0x00: "NULL", 0x09: "CHARACTER TABULATION", 0x0A: "LINE FEED",
                 0x0B: "LINE TABULATION", 0x0C: "FORM FEED", 0x0D: "CARRIAGE RETURN", 0x1A: "SUBSTITUTE",
                 0x1B: "ESCAPE", 0x7F: "DELETE", 0x85: "NEXT LINE"}


def single_upper(c):
    """The capital as one character: the full mapping composed, without marks that do not compose
    (the Greek capitals of letters with dialytika and tonos drop the tonos)."""
    up = chr(c).upper()
    if up == chr(c):
        return 0
    up = unicodedata.normalize("NFC", up)
    if len(up) > 1 and not all(unicodedata.combining(ch) for ch in up[1:]):
        return 0  # 'ß' -> 'SS': no one character
    return ord(up[0])


def bare(c):
    """The letter without its marks (0 for none, or when the marks make a letter of its own)."""
    if c in KEEP_MARKS:
        return 0
    d = unicodedata.normalize("NFD", chr(c))
    if len(d) < 2 or not all(unicodedata.combining(ch) for ch in d[1:]):
        return 0
    return ord(d[0])


rows = []
compositions = []
codes = sorted(set(CONTROL_NAMES) | {c for lo, hi in RANGES for c in range(lo, hi + 1)})
for c in codes:
    name = CONTROL_NAMES.get(c) or unicodedata.name(chr(c), "")
    if not name:
        continue
    rows.append((c, single_upper(c), bare(c), name))
    d = unicodedata.normalize("NFD", chr(c))
    if len(d) == 1 and d != chr(c):
        compositions.append((c, 0, ord(d)))  # one character that stands for another (U+037E)
        continue
    # A pair that composes to this character: the letter (or a letter with marks) and one mark.
    if len(d) >= 2 and unicodedata.combining(d[-1]):
        first = unicodedata.normalize("NFC", d[:-1])
        if len(first) == 1 and unicodedata.normalize("NFC", first + d[-1]) == chr(c):
            compositions.append((ord(first), ord(d[-1]), c))

# Columns rather than rows, the capital as its distance from the letter, the names one after
# another: the table is carried by the page's maker, compressed, where rows of pointers and mostly
# empty fields took twice the room.
print("// Written by make_unicode_table.py from Python's Unicode data "
      f"{unicodedata.unidata_version}; do not edit.")
print(f"constexpr size_t kUnicodeCount = {len(rows)};")
print("// The characters' codes, in order.")
print("constexpr uint16_t kUnicodeCodes[] = {")
for i in range(0, len(rows), 12):
    print("    " + " ".join(f"0x{c:04X}," for c, _, _, _ in rows[i:i + 12]))
print("};")
print("// Each one's capital as the difference of the codes (0: none).")
print("constexpr int16_t kUnicodeCapitalOffsets[] = {")
for i in range(0, len(rows), 12):
    print("    " + " ".join(f"{(up - c) if up else 0}," for c, up, _, _ in rows[i:i + 12]))
print("};")
print("// Each one's letter without marks (0: none).")
print("constexpr uint16_t kUnicodeBareLetters[] = {")
for i in range(0, len(rows), 12):
    print("    " + " ".join(f"0x{b:04X}," for _, _, b, _ in rows[i:i + 12]))
print("};")
print("// Their names in the same order, each ended by a NUL.")
print("constexpr char kUnicodeNames[] =")
for _, _, _, name in rows:
    print(f'    "{name}\\0"')
print("    ;")
comps = sorted(compositions)
print("// {letter, combining mark, the composed character} in columns, ordered by letter then mark;")
print("// mark 0: the character is another one by its canonical decomposition (U+037E is ';')")
print(f"constexpr size_t kCompositionCount = {len(comps)};")
for column, what in enumerate(("Letters", "Marks", "Composed")):
    print(f"constexpr uint16_t kComposition{what}[] = {{")
    for i in range(0, len(comps), 12):
        print("    " + " ".join(f"0x{row[column]:04X}," for row in comps[i:i + 12]))
    print("};")
