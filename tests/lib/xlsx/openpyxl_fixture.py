"""Writes the reader's reference workbooks with openpyxl: python3 openpyxl_fixture.py OUT.xlsx OUT1904.xlsx"""
import datetime
import sys

from openpyxl import Workbook
from openpyxl.utils.datetime import CALENDAR_MAC_1904

wb = Workbook()
ws = wb.active
ws.title = "Gäste"
ws["A1"] = "Name"
ws["B1"] = "Anreise"
ws["A2"] = "Ömer  Çelik\nzweite Zeile"
ws["B2"] = datetime.datetime(2024, 5, 1, 14, 30, 5)
ws["C2"] = 31612345678
ws["D2"] = 1.25
ws["E2"] = True
ws["F2"] = False
ws["G2"] = "=SUM(C2:D2)"  # openpyxl stores no result
ws["B3"] = datetime.date(1900, 1, 1)
ws["C3"] = datetime.time(6, 15)
ws["D3"] = 12345.0
ws["E3"] = datetime.datetime(2024, 2, 29)
ws["E3"].number_format = "dd.mm.yyyy"
ws["F3"] = 0.5
ws["F3"].number_format = "0.00%"
# row 4 stays empty; row 5 has a cell in column H only
ws["H5"] = "weit"
ws2 = wb.create_sheet("Zweites Blatt")
ws2["A1"] = -7
wb.create_sheet("Leer")
wb.save(sys.argv[1])

wb = Workbook()
wb.epoch = CALENDAR_MAC_1904
ws = wb.active
ws.title = "Mac"
ws["A1"] = datetime.datetime(2024, 5, 1, 12, 0)
ws["A2"] = 1.5
wb.save(sys.argv[2])
