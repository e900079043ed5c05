# SPDX-License-Identifier: GPL-3.0-or-later
"""Converts a CFF-outline font to TrueType outlines and gives it a new family name.

Usage: rename-font.py SOURCE.otf TARGET.ttf FAMILY
Name IDs 1/2/3/4/6 are rewritten and the typographic and variation names (16/17/18/21/22)
dropped, so that every font database reports FAMILY. The copyright (ID 0) stays.
"""
import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable


def to_truetype(font):
    glyph_set = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = font.getGlyphOrder()
    glyf.glyphs = {}
    for name in glyf.glyphOrder:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, max_err=1.0, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    font["head"].glyphDataFormat = 0
    for tag in ("CFF ", "VORG"):
        if tag in font:
            del font[tag]
    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for field in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs",
                  "maxInstructionDefs", "maxStackElements", "maxSizeOfInstructions",
                  "maxComponentElements"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = font.getGlyphOrder()
    font.sfntVersion = "\x00\x01\x00\x00"


def rename(font, family):
    names = font["name"]
    names.names = [n for n in names.names if n.nameID not in (16, 17, 18, 21, 22)]
    postscript = family.replace(" ", "") + "-Regular"
    for record in names.names:
        if record.nameID == 1:
            record.string = family
        elif record.nameID == 2:
            record.string = "Regular"
        elif record.nameID == 3:
            record.string = postscript + ";renamed"
        elif record.nameID == 4:
            record.string = family + " Regular"
        elif record.nameID == 6:
            record.string = postscript
    for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
        for name_id, text in ((1, family), (2, "Regular"), (4, family + " Regular"), (6, postscript)):
            if names.getName(name_id, platform, encoding, language) is None:
                names.setName(text, name_id, platform, encoding, language)


def main():
    source, target, family = sys.argv[1:4]
    font = TTFont(source)
    to_truetype(font)
    rename(font, family)
    font.save(target)


if __name__ == "__main__":
    main()
