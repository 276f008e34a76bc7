#!/usr/bin/python3
"""Generates base/unicode_tables.inc from the Unicode Character Database.

Usage: gen_unicode.py UCD_DIR OUT_FILE

Writes two-level property tables (general category and the White_Space,
Alphabetic, Uppercase and Lowercase flags of every code point) and the sorted
table of full case mappings that base/unicode.cpp reads.
"""

import os
import re
import sys

CATEGORIES = ["Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No",
              "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So",
              "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"]
# Flag bits above the 5 category bits; must match base/unicode.cpp.
FLAG_BITS = {"White_Space": 5, "Alphabetic": 6, "Uppercase": 7, "Lowercase": 8}
HAS_CASE_BIT = 9  # the code point has an upper, lower or title mapping other than itself
BLOCK_SHIFT = 7
MAX_CP = 0x10FFFF
MULTI_FLAG = 0x80000000


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def parse_range(text):
    if ".." in text:
        lo, hi = text.split("..")
        return int(lo, 16), int(hi, 16)
    return int(text, 16), int(text, 16)


def read_version(ucd):
    with open(os.path.join(ucd, "DerivedAge.txt"), encoding="utf-8") as f:
        m = re.match(r"# DerivedAge-(\d+\.\d+\.\d+)\.txt", f.readline())
    if not m:
        sys.exit("gen_unicode: cannot read the Unicode version from DerivedAge.txt")
    return m.group(1)


def read_unicode_data(ucd):
    category = bytearray([CATEGORIES.index("Cn")]) * (MAX_CP + 1)
    upper, lower, title = {}, {}, {}
    first = None
    for f in data_lines(os.path.join(ucd, "UnicodeData.txt")):
        cp, name, cat = int(f[0], 16), f[1], CATEGORIES.index(f[2])
        if name.endswith(", First>"):
            first = cp
            continue
        lo = first if name.endswith(", Last>") else cp
        first = None
        for c in range(lo, cp + 1):
            category[c] = cat
        if f[12]:
            upper[cp] = [int(f[12], 16)]
        if f[13]:
            lower[cp] = [int(f[13], 16)]
        # An empty titlecase field means the titlecase mapping is the uppercase one.
        if f[14]:
            title[cp] = [int(f[14], 16)]
        elif f[12]:
            title[cp] = [int(f[12], 16)]
    return category, upper, lower, title


def apply_special_casing(ucd, upper, lower, title):
    for f in data_lines(os.path.join(ucd, "SpecialCasing.txt")):
        # code; lower; title; upper; [condition;] -- a condition makes it language- or
        # context-dependent, which the default mappings leave out.
        if len(f) > 4 and f[4]:
            continue
        cp = int(f[0], 16)
        for table, field in ((lower, f[1]), (title, f[2]), (upper, f[3])):
            table[cp] = [int(x, 16) for x in field.split()]


def read_flags(ucd, flags):
    for name in ("PropList.txt", "DerivedCoreProperties.txt"):
        for f in data_lines(os.path.join(ucd, name)):
            if f[1] in FLAG_BITS:
                lo, hi = parse_range(f[0])
                for c in range(lo, hi + 1):
                    flags[c] |= 1 << FLAG_BITS[f[1]]


def c_array(ctype, name, values, per_line=16):
    lines = ["static constexpr %s %s[%d] = {" % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        lines.append("  " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ucd, out = sys.argv[1], sys.argv[2]
    version = read_version(ucd)
    category, upper, lower, title = read_unicode_data(ucd)
    apply_special_casing(ucd, upper, lower, title)

    flags = [0] * (MAX_CP + 1)
    read_flags(ucd, flags)

    cased = sorted(c for c in set(upper) | set(lower) | set(title)
                   if upper.get(c, [c]) != [c] or lower.get(c, [c]) != [c]
                   or title.get(c, [c]) != [c])
    for c in cased:
        flags[c] |= 1 << HAS_CASE_BIT

    # Properties: each code point's record (category | flags) is interned; the
    # code space is cut into blocks of 2^BLOCK_SHIFT records, identical blocks
    # shared.
    records, record_index = [], {}
    block_size = 1 << BLOCK_SHIFT
    blocks, block_index, stage1 = [], {}, []
    for start in range(0, MAX_CP + 1, block_size):
        block = []
        for c in range(start, start + block_size):
            rec = category[c] | flags[c]
            if rec not in record_index:
                record_index[rec] = len(records)
                records.append(rec)
            block.append(record_index[rec])
        block = tuple(block)
        if block not in block_index:
            block_index[block] = len(blocks)
            blocks.append(block)
        stage1.append(block_index[block])
    if len(records) > 256 or len(blocks) > 65536:
        sys.exit("gen_unicode: tables outgrew their index types")

    # Case mappings: one row per code point with a mapping; a value below
    # 0x110000 is a single code point, otherwise MULTI_FLAG | length << 16 | index
    # into the table of longer mappings.
    multi = []

    def encode(mapping):
        if len(mapping) == 1:
            return str(mapping[0])
        if not 2 <= len(mapping) <= 3:
            sys.exit("gen_unicode: case mapping longer than 3 code points")
        value = MULTI_FLAG | (len(mapping) << 16) | len(multi)
        multi.extend(mapping)
        return "0x%08Xu" % value

    rows = []
    for c in cased:
        rows.append("  {%d, %s, %s, %s}," % (c, encode(upper.get(c, [c])),
                                           encode(lower.get(c, [c])),
                                           encode(title.get(c, [c]))))

    parts = [
        "// Generated by scripts/gen_unicode.py from the Unicode Character Database %s." % version,
        "// Do not edit: change the generator instead.",
        "",
        'static constexpr std::string_view kTableVersion = "%s";' % version,
        "static constexpr int kBlockShift = %d;" % BLOCK_SHIFT,
        "static constexpr uint32_t kMultiFlag = 0x%08Xu;" % MULTI_FLAG,
        c_array("uint16_t", "kStage1", stage1),
        c_array("uint8_t", "kStage2", [i for b in blocks for i in b], 32),
        c_array("uint16_t", "kRecords", records),
        "static constexpr CaseRow kCaseRows[%d] = {" % len(rows),
        *rows,
        "};",
        c_array("char32_t", "kCaseMulti", multi if multi else [0]),
        "",
    ]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(parts))
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
