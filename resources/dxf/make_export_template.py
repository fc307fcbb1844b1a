#!/usr/bin/python3
"""Writes the empty drawing that the DXF export fills: an AutoCAD 2000 (AC1015)
ASCII DXF with CR LF line ends, zlib-compressed into export_template.dxf.z
beside this script. The program embeds the compressed file and inflates it
at export time.

What the export relies on:
  - HEADER starts with $ACADVER, $ACADMAINTVER, $DWGCODEPAGE, $INSBASE,
    $EXTMIN and $EXTMAX, so the extents' values sit on lines 27 to 39;
  - $HANDSEED is there, with its value two lines below the name;
  - every handle is below hexadecimal 25, the model space block record is A,
    layer "0" exists;
  - ENTITIES occurs once as a whole line and its section is empty.

Usage: make_export_template.py          rewrite export_template.dxf.z
       make_export_template.py --text   print the drawing itself
"""

import os
import sys
import zlib

# Integer group codes whose values are written right-aligned in six places.
INT_CODES = set(range(60, 80)) | set(range(90, 100)) | set(range(170, 180)) | set(range(270, 290)) | {370, 380}


def header():
    p = []

    def var(name, *groups):
        p.append((9, name))
        p.extend(groups)

    var("$ACADVER", (1, "AC1015"))
    var("$ACADMAINTVER", (70, 6))
    var("$DWGCODEPAGE", (3, "ANSI_936"))
    var("$INSBASE", (10, "0.0"), (20, "0.0"), (30, "0.0"))
    var("$EXTMIN", (10, "0.0"), (20, "0.0"), (30, "0.0"))
    var("$EXTMAX", (10, "1024.0"), (20, "768.0"), (30, "0.0"))
    var("$LIMMIN", (10, "0.0"), (20, "0.0"))
    var("$LIMMAX", (10, "1024.0"), (20, "768.0"))
    var("$ORTHOMODE", (70, 0))
    var("$FILLMODE", (70, 1))
    var("$LTSCALE", (40, "1.0"))
    var("$TEXTSIZE", (40, "2.5"))
    var("$TEXTSTYLE", (7, "Standard"))
    var("$CLAYER", (8, "0"))
    var("$CELTYPE", (6, "ByLayer"))
    var("$CECOLOR", (62, 256))
    var("$DIMSTYLE", (2, "Standard"))
    var("$LUNITS", (70, 2))
    var("$LUPREC", (70, 4))
    var("$AUNITS", (70, 0))
    var("$AUPREC", (70, 0))
    var("$PDMODE", (70, 0))
    var("$PDSIZE", (40, "0.0"))
    var("$HANDSEED", (5, "25"))
    var("$MEASUREMENT", (70, 1))
    var("$INSUNITS", (70, 4))
    return section("HEADER", p)


def section(name, body):
    return [(0, "SECTION"), (2, name)] + body + [(0, "ENDSEC")]


def dxfclass(record, cpp):
    return [(0, "CLASS"), (1, record), (2, cpp), (3, "ObjectDBX Classes"), (90, 0), (280, 0), (281, 0)]


def classes():
    return section(
        "CLASSES",
        dxfclass("ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault")
        + dxfclass("ACDBPLACEHOLDER", "AcDbPlaceHolder")
        + dxfclass("LAYOUT", "AcDbLayout"),
    )


def table(name, handle, entries, count, extra=()):
    head = [(0, "TABLE"), (2, name), (5, handle), (330, "0"), (100, "AcDbSymbolTable"), (70, count)]
    return head + list(extra) + entries + [(0, "ENDTAB")]


def record(kind, handle, owner, subclass, name, *rest, handle_code=5):
    return [
        (0, kind),
        (handle_code, handle),
        (330, owner),
        (100, "AcDbSymbolTableRecord"),
        (100, subclass),
        (2, name),
        (70, 0),
    ] + list(rest)


def tables():
    vport = record(
        "VPORT", "18", "1", "AcDbViewportTableRecord", "*Active",
        (10, "0.0"), (20, "0.0"), (11, "1.0"), (21, "1.0"), (12, "512.0"), (22, "384.0"),
        (13, "0.0"), (23, "0.0"), (14, "10.0"), (24, "10.0"), (15, "10.0"), (25, "10.0"),
        (16, "0.0"), (26, "0.0"), (36, "1.0"), (17, "0.0"), (27, "0.0"), (37, "0.0"),
        (40, "768.0"), (41, "1.3333333333333"), (42, "50.0"), (43, "0.0"), (44, "0.0"),
        (50, "0.0"), (51, "0.0"), (71, 0), (72, 100), (73, 1), (74, 3), (75, 0), (76, 0),
        (77, 0), (78, 0), (281, 0), (65, 1),
        (110, "0.0"), (120, "0.0"), (130, "0.0"), (111, "1.0"), (121, "0.0"), (131, "0.0"),
        (112, "0.0"), (122, "1.0"), (132, "0.0"), (79, 0), (146, "0.0"),
    )

    def ltype(handle, name, description):
        return record(
            "LTYPE", handle, "2", "AcDbLinetypeTableRecord", name,
            (3, description), (72, 65), (73, 0), (40, "0.0"),
        )

    ltypes = ltype("11", "ByBlock", "") + ltype("12", "ByLayer", "") + ltype("13", "Continuous", "Solid line")
    layer = record(
        "LAYER", "14", "3", "AcDbLayerTableRecord", "0",
        (62, 7), (6, "Continuous"), (370, -3), (390, "20"),
    )
    style = record(
        "STYLE", "15", "4", "AcDbTextStyleTableRecord", "Standard",
        (40, "0.0"), (41, "1.0"), (50, "0.0"), (71, 0), (42, "2.5"), (3, "txt"), (4, ""),
    )
    appid = record("APPID", "16", "7", "AcDbRegAppTableRecord", "ACAD")
    dimstyle = record("DIMSTYLE", "17", "8", "AcDbDimStyleTableRecord", "Standard", (340, "15"), handle_code=105)
    model = record("BLOCK_RECORD", "A", "9", "AcDbBlockTableRecord", "*Model_Space", (340, "F"))
    paper = record("BLOCK_RECORD", "B", "9", "AcDbBlockTableRecord", "*Paper_Space", (340, "10"))
    # Block records carry no flags group.
    model = [g for g in model if g[0] != 70]
    paper = [g for g in paper if g[0] != 70]

    body = (
        table("VPORT", "1", vport, 1)
        + table("LTYPE", "2", ltypes, 3)
        + table("LAYER", "3", layer, 1)
        + table("STYLE", "4", style, 1)
        + table("VIEW", "5", [], 0)
        + table("UCS", "6", [], 0)
        + table("APPID", "7", appid, 1)
        + table("DIMSTYLE", "8", dimstyle, 1, extra=[(100, "AcDbDimStyleTable")])
        + table("BLOCK_RECORD", "9", model + paper, 2)
    )
    return section("TABLES", body)


def block(begin, end, owner, name, paper):
    space = [(67, 1)] if paper else []
    return (
        [(0, "BLOCK"), (5, begin), (330, owner), (100, "AcDbEntity")] + space
        + [(8, "0"), (100, "AcDbBlockBegin"), (2, name), (70, 0), (10, "0.0"), (20, "0.0"), (30, "0.0"),
           (3, name), (1, "")]
        + [(0, "ENDBLK"), (5, end), (330, owner), (100, "AcDbEntity")] + space
        + [(8, "0"), (100, "AcDbBlockEnd")]
    )


def blocks():
    return section(
        "BLOCKS",
        block("19", "1A", "A", "*Model_Space", False) + block("1B", "1C", "B", "*Paper_Space", True),
    )


def entities():
    return section("ENTITIES", [])


def dictionary(handle, owner, entries, kind="DICTIONARY"):
    p = [(0, kind), (5, handle)]
    if owner != "0":
        p += [(102, "{ACAD_REACTORS"), (330, owner), (102, "}")]
    p += [(330, owner), (100, "AcDbDictionary"), (281, 1)]
    for name, value in entries:
        p += [(3, name), (350, value)]
    return p


def layout(handle, name, block_record, tab, paper):
    limmax = ("420.0", "297.0") if paper else ("1024.0", "768.0")
    return [
        (0, "LAYOUT"), (5, handle), (102, "{ACAD_REACTORS"), (330, "E"), (102, "}"), (330, "E"),
        (100, "AcDbPlotSettings"), (1, ""), (2, "none_device"), (4, ""), (6, ""),
        (40, "0.0"), (41, "0.0"), (42, "0.0"), (43, "0.0"), (44, "0.0"), (45, "0.0"),
        (46, "0.0"), (47, "0.0"), (48, "0.0"), (49, "0.0"), (140, "0.0"), (141, "0.0"),
        (142, "1.0"), (143, "1.0"), (70, 688 if paper else 1712), (72, 1), (73, 0), (74, 5),
        (7, ""), (75, 16), (147, "1.0"), (148, "0.0"), (149, "0.0"),
        (100, "AcDbLayout"), (1, name), (70, 1), (71, tab),
        (10, "0.0"), (20, "0.0"), (11, limmax[0]), (21, limmax[1]),
        (12, "0.0"), (22, "0.0"), (32, "0.0"),
        (14, "0.0"), (24, "0.0"), (34, "0.0"), (15, "0.0"), (25, "0.0"), (35, "0.0"),
        (146, "0.0"), (13, "0.0"), (23, "0.0"), (33, "0.0"),
        (16, "1.0"), (26, "0.0"), (36, "0.0"), (17, "0.0"), (27, "1.0"), (37, "0.0"),
        (76, 1), (330, block_record),
    ]


def objects():
    body = (
        dictionary("C", "0", [("ACAD_GROUP", "D"), ("ACAD_LAYOUT", "E"), ("ACAD_MLINESTYLE", "1D"),
                              ("ACAD_PLOTSTYLENAME", "1F")])
        + dictionary("D", "C", [])
        + dictionary("E", "C", [("Layout1", "10"), ("Model", "F")])
        + dictionary("1D", "C", [("Standard", "1E")])
        + dictionary("1F", "C", [("Normal", "20")], kind="ACDBDICTIONARYWDFLT")
        + [(100, "AcDbDictionaryWithDefault"), (340, "20")]
        + [(0, "ACDBPLACEHOLDER"), (5, "20"), (102, "{ACAD_REACTORS"), (330, "1F"), (102, "}"), (330, "1F")]
        + [(0, "MLINESTYLE"), (5, "1E"), (102, "{ACAD_REACTORS"), (330, "1D"), (102, "}"), (330, "1D"),
           (100, "AcDbMlineStyle"), (2, "Standard"), (70, 0), (3, ""), (62, 256), (51, "90.0"), (52, "90.0"),
           (71, 2), (49, "0.5"), (62, 256), (6, "BYLAYER"), (49, "-0.5"), (62, 256), (6, "BYLAYER")]
        + layout("F", "Model", "A", 0, False)
        + layout("10", "Layout1", "B", 1, True)
    )
    return section("OBJECTS", body)


def drawing():
    groups = header() + classes() + tables() + blocks() + entities() + objects() + [(0, "EOF")]
    lines = []
    for code, value in groups:
        lines.append("%3d" % code)
        lines.append("%6d" % value if isinstance(value, int) else value)
    if any(code in INT_CODES and not isinstance(value, int) for code, value in groups):
        raise SystemExit("an integer group holds text")
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def main():
    data = drawing()
    if sys.argv[1:] == ["--text"]:
        sys.stdout.buffer.write(data)
        return
    if sys.argv[1:]:
        raise SystemExit(__doc__)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "export_template.dxf.z")
    with open(out, "wb") as f:
        f.write(zlib.compress(data, 9))
    print("%s: %d bytes, %d inflated" % (out, os.path.getsize(out), len(data)))


if __name__ == "__main__":
    main()
