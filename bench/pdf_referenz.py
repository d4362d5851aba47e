#!/usr/bin/python3
"""The one-page letter of bench/pdf_bench.cpp built with ReportLab, for a side-by-side time.
Prints the mean milliseconds per build."""
import io
import sys
import time

from reportlab.lib import colors
from reportlab.lib.enums import TA_RIGHT
from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.lib.fonts import addMapping
from reportlab.platypus import Paragraph, SimpleDocTemplate, Spacer, Table, TableStyle

D = "/usr/share/fonts/truetype/dejavu/"
pdfmetrics.registerFont(TTFont("TL", D + "DejaVuSans.ttf"))
pdfmetrics.registerFont(TTFont("TL-Bold", D + "DejaVuSans-Bold.ttf"))
addMapping("TL", 0, 0, "TL")
addMapping("TL", 1, 0, "TL-Bold")
addMapping("TL", 0, 1, "TL")
addMapping("TL", 1, 1, "TL-Bold")

AKZENT, LINIE, GRAU = colors.HexColor("#1F6F5C"), colors.HexColor("#DDD6C8"), colors.HexColor("#6B7A80")
P = ParagraphStyle("p", fontName="TL", fontSize=10, leading=13.5)
PK = ParagraphStyle("pk", fontName="TL", fontSize=8.8, leading=11.5, textColor=GRAU)
PR = ParagraphStyle("pr", parent=P, alignment=TA_RIGHT)
PRB = ParagraphStyle("prb", parent=PR, fontName="TL-Bold")
PKR = ParagraphStyle("pkr", parent=PK, alignment=TA_RIGHT)
H1 = ParagraphStyle("h1", fontName="TL-Bold", fontSize=19, leading=24)
RS = ParagraphStyle("rs", fontName="TL", fontSize=7, leading=9)
AN = ParagraphStyle("an", fontName="TL", fontSize=10.5, leading=14)
RE = ParagraphStyle("re", fontName="TL", fontSize=9, leading=12, alignment=TA_RIGHT)


def brief():
    breite = A4[0] - 37 * mm
    kopf = {
        "rs": Paragraph("<font size='7' color='#777777'><u>Anna Vermieterin · Dünenweg 3 · 26548 Norderney</u></font>", RS),
        "an": Paragraph("<b>Familie Tom &amp; Jerry</b><br/>Hauptstraße 1<br/>12345 Musterstadt<br/>Niederlande", AN),
        "re": Paragraph("Anna Vermieterin<br/>Dünenweg 3<br/>26548 Norderney<br/>Tel. 0171 123<br/>Steuernr.: 12/345/678", RE),
    }

    def erste(c, doc):
        c.saveState()
        W, H = A4
        p = kopf["rs"]; p.wrap(85 * mm, 6 * mm); p.drawOn(c, 22 * mm, H - 49.5 * mm)
        p = kopf["an"]; w, h = p.wrap(85 * mm, 40 * mm); p.drawOn(c, 22 * mm, H - 52 * mm - h)
        p = kopf["re"]; w, h = p.wrap(75 * mm, 40 * mm); p.drawOn(c, W - 15 * mm - 75 * mm, H - 14 * mm - h)
        c.setStrokeColor(colors.HexColor("#999999")); c.setLineWidth(0.4)
        for y, l in ((105, 5), (148.5, 8), (210, 5)):
            c.line(5 * mm, H - y * mm, (5 + l) * mm, H - y * mm)
        c.restoreState()

    def fuss(c, doc):
        if doc.page > 1:
            c.saveState(); c.setFont("TL", 7.5); c.setFillColor(GRAU)
            c.drawRightString(A4[0] - 15 * mm, 10 * mm, "R-2025-017 · %d" % doc.page)
            c.restoreState()

    teile = [Spacer(1, 71 * mm), Paragraph("Buchungsbestätigung Nr. R-2025-017", H1), Spacer(1, 4 * mm),
             Paragraph("Datum: 07.07.2025", ParagraphStyle("datum_r", parent=P, alignment=TA_RIGHT)),
             Paragraph("Aufenthalt: Haus Düne &amp; Meer, 04.07.2025 – 11.07.2025 (7 Tage, 2 Pers. über 16, 1 Kind)", P),
             Spacer(1, 19.5),
             Paragraph("Sehr geehrte Familie Jerry,<br/>vielen Dank für Ihre Buchung. Hiermit bestätige ich Ihren Aufenthalt "
                       "in unserem Ferienhaus zu den folgenden Bedingungen.", P),
             Spacer(1, 6)]
    rows = [[Paragraph("Pos.", PK), Paragraph("Beschreibung", PK), Paragraph("Menge", PKR),
             Paragraph("Einzelpreis", PKR), Paragraph("Betrag", PKR)]]
    for i in range(1, 11):
        rows.append([Paragraph(str(i), P), Paragraph("Leistung Nummer %d mit Beschreibung" % i, P),
                     Paragraph("%d Tage" % i, PR), Paragraph("95,00 €", PR), Paragraph("%d,00 €" % (95 * i), PR)])
    rows.append(["", Paragraph("<b>Gesamtbetrag</b>", PR), "", "", Paragraph("5.225,00 €", PRB)])
    t = Table(rows, colWidths=[breite * f for f in (0.06, 0.43, 0.21, 0.15, 0.15)], repeatRows=1)
    t.setStyle(TableStyle([
        ("LINEBELOW", (0, 0), (-1, 0), 0.8, AKZENT),
        ("LINEBELOW", (0, 1), (-1, 10), 0.4, LINIE),
        ("LINEABOVE", (0, 11), (-1, 11), 0.8, AKZENT),
        ("VALIGN", (0, 0), (-1, -1), "TOP"),
        ("LEFTPADDING", (0, 0), (-1, -1), 2), ("RIGHTPADDING", (0, 0), (-1, -1), 2),
        ("SPAN", (1, 11), (3, 11)),
        ("BACKGROUND", (0, 11), (-1, 11), colors.HexColor("#F4F1EA")),
    ]))
    teile += [t, Spacer(1, 6), Paragraph("Enthaltene Umsatzsteuer: 7 % auf 4.883,18 € netto = 341,82 €.", PK),
              Spacer(1, 8),
              Paragraph("Bitte überweisen Sie den Betrag bis zum 01.08.2025 auf folgendes Konto:", P), Spacer(1, 4),
              Paragraph("Sparkasse Aurich-Norden<br/>IBAN DE12 3456 7890 1234 5678 90<br/>Verwendungszweck: R-2025-017", P),
              Spacer(1, 8), Paragraph("Anna Vermieterin · Dünenweg 3 · 26548 Norderney", PK),
              Spacer(1, 10), Paragraph("Mit freundlichen Grüßen<br/>Anna Vermieterin", P)]
    buf = io.BytesIO()
    doc = SimpleDocTemplate(buf, pagesize=A4, leftMargin=22 * mm, rightMargin=15 * mm, topMargin=16 * mm,
                            bottomMargin=18 * mm, title="Buchungsbestätigung R-2025-017", author="Anna Vermieterin")
    doc.build(teile, onFirstPage=lambda c, d: (erste(c, d), fuss(c, d)), onLaterPages=fuss)
    return buf.getvalue(), doc.page


if __name__ == "__main__":
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    brief()
    t0 = time.perf_counter()
    for _ in range(n):
        data, pages = brief()
    dt = (time.perf_counter() - t0) / n
    assert pages == 1
    print("%.3f" % (dt * 1000))
