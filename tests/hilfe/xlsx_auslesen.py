"""Reads a workbook with openpyxl and prints what it holds as JSON:
/usr/bin/python3 xlsx_auslesen.py FILE.xlsx

Per sheet: title, every stored cell (value, type, number format, font, fill, border, alignment),
column widths, row heights, frozen panes, auto-filter, print titles and page setup."""
import datetime
import json
import sys

from openpyxl import load_workbook
from openpyxl.utils import get_column_letter


def farbe(c):
    return c.rgb if c is not None and isinstance(c.rgb, str) else None


def rand(seite):
    return {"style": seite.style, "color": farbe(seite.color)}


def wert(v):
    if isinstance(v, (datetime.datetime, datetime.date)):
        return v.isoformat()
    return v


wb = load_workbook(sys.argv[1])
blaetter = []
for ws in wb.worksheets:
    zellen = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            zellen[c.coordinate] = {
                "value": wert(c.value),
                "type": c.data_type,
                "format": c.number_format,
                "bold": bool(c.font.b),
                "size": c.font.sz,
                "color": farbe(c.font.color),
                "pattern": c.fill.fill_type,
                "fg": farbe(c.fill.fgColor),
                "top": rand(c.border.top),
                "bottom": rand(c.border.bottom),
                "wrap": bool(c.alignment.wrap_text),
                "vertical": c.alignment.vertical,
            }
    ps = ws.page_setup
    blaetter.append({
        "title": ws.title,
        "cells": zellen,
        "widths": {get_column_letter(i): d.width for d in ws.column_dimensions.values()
                   if d.customWidth for i in range(d.min, d.max + 1)},
        "heights": {str(k): d.height for k, d in ws.row_dimensions.items() if d.height},
        "freeze": ws.freeze_panes,
        "filter": ws.auto_filter.ref,
        "print_rows": ws.print_title_rows,
        "orientation": ps.orientation,
        "paper": int(ps.paperSize) if ps.paperSize is not None else None,
        "fit": bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
        "fit_width": int(ps.fitToWidth) if ps.fitToWidth is not None else None,
        "fit_height": int(ps.fitToHeight) if ps.fitToHeight is not None else None,
    })
print(json.dumps({"active": wb.active.title, "sheets": blaetter}, ensure_ascii=False))
