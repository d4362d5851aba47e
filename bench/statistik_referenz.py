#!/usr/bin/python3
"""The list of all stays of the utility statistics report (bench/statistik_bench.cpp) laid out with
ReportLab, for a side-by-side time: /usr/bin/python3 statistik_referenz.py ROWS.json
ROWS.json holds the statistics rows with dates as "YYYY-MM-DD". Prints the milliseconds of one
build, bytes in memory included."""
import datetime
import io
import json
import sys
import time

from reportlab.lib import colors
from reportlab.lib.enums import TA_RIGHT
from reportlab.lib.fonts import addMapping
from reportlab.lib.pagesizes import A4, landscape
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.platypus import PageBreak, Paragraph, SimpleDocTemplate, Table, TableStyle

D = "/usr/share/fonts/truetype/dejavu/"
pdfmetrics.registerFont(TTFont("TL", D + "DejaVuSans.ttf"))
pdfmetrics.registerFont(TTFont("TL-Bold", D + "DejaVuSans-Bold.ttf"))
addMapping("TL", 0, 0, "TL")
addMapping("TL", 1, 0, "TL-Bold")
addMapping("TL", 0, 1, "TL")
addMapping("TL", 1, 1, "TL-Bold")

GRAU, LINIE, AKZENT = colors.HexColor("#6B7A80"), colors.HexColor("#DDD6C8"), colors.HexColor("#1F6F5C")
P = ParagraphStyle("p", fontName="TL", fontSize=8.5, leading=11)
PK = ParagraphStyle("pk", fontName="TL", fontSize=7.5, leading=9, textColor=GRAU)
PR = ParagraphStyle("pr", parent=P, alignment=TA_RIGHT)
PKR = ParagraphStyle("pkr", parent=PK, alignment=TA_RIGHT)
H2 = ParagraphStyle("h2", fontName="TL-Bold", fontSize=11.5, leading=15, spaceBefore=8, spaceAfter=3)
FN = ParagraphStyle("fn", fontName="TL", fontSize=7, leading=11, textColor=GRAU, spaceBefore=4)


def esc(s):
    return str(s or "").replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def num(x, nd=2):
    s = f"{round(x, nd):,.{nd}f}".replace(",", "X").replace(".", ",").replace("X", ".")
    if nd > 0 and s.endswith("," + "0" * nd):
        s = s[: -nd - 1]
    return s


def eur(x):
    return f"{x:,.2f}".replace(",", "X").replace(".", ",").replace("X", ".") + " €"


def kurz(iso):
    return datetime.date.fromisoformat(iso).strftime("%d.%m.%y")


def bericht(zeilen):
    buf = io.BytesIO()
    breite = landscape(A4)[0] - 24 * mm
    doc = SimpleDocTemplate(buf, pagesize=landscape(A4), leftMargin=12 * mm, rightMargin=12 * mm,
                            topMargin=10 * mm, bottomMargin=13 * mm, title="Nebenkosten-Statistik")
    kopf = [Paragraph(t, PK) for t in ("Haus", "Gast", "Zeitraum", "Quelle")] + [
        Paragraph(t, PKR) for t in ("Tage", "Pers.", "kWh", "m³", "Strom", "Wasser", "Gesamt",
                                    "€/Tag", "€/Gast/Tag", "Vorauszahlung", "Saldo")]
    daten = [kopf]
    for z in reversed(zeilen):
        n, p = z["naechte"], max(z["personen"], 1)
        s = z["saldo"]
        saldo = (f"<font color='#2D7A4F'>+{eur(s)}</font>" if s > 0 else
                 f"<font color='#B3392F'>−{eur(-s)}</font>" if s < 0 else "0,00 €")
        daten.append([
            Paragraph(f"<font color='{z['farbe']}'>{esc(z['haus']).replace('Villa ', '')}</font>", P),
            Paragraph(esc(z["gast"]), P),
            Paragraph(kurz(z["anreise"]) + "–" + kurz(z["abreise"]), P),
            Paragraph(z["quelle"], PK),
            Paragraph(str(n), PR), Paragraph(str(z["personen"]), PR),
            Paragraph(num(z["kwh"], 0), PR), Paragraph(num(z["m3"], 1), PR),
            Paragraph(eur(z["strom"]), PR), Paragraph(eur(z["wasser"]), PR),
            Paragraph("<b>" + eur(z["kosten"]) + "</b>", PR),
            Paragraph(eur(z["kosten"] / n) if n else "–", PR),
            Paragraph(eur(z["kosten"] / (n * p)) if n else "–", PR),
            Paragraph(eur(z["voraus"]), PR), Paragraph(saldo, PR),
        ])
    anteile = [0.065, 0.14, 0.105, 0.05, 0.035, 0.035, 0.055, 0.045, 0.07, 0.065, 0.075, 0.06,
               0.065, 0.075, 0.065]
    t = Table(daten, colWidths=[breite * a for a in anteile], repeatRows=1)
    t.setStyle(TableStyle([
        ("LINEBELOW", (0, 0), (-1, 0), 0.8, AKZENT),
        ("LINEBELOW", (0, 1), (-1, -1), 0.3, LINIE),
        ("VALIGN", (0, 0), (-1, -1), "TOP"),
        ("LEFTPADDING", (0, 0), (-1, -1), 3), ("RIGHTPADDING", (0, 0), (-1, -1), 3),
        ("TOPPADDING", (0, 0), (-1, -1), 3), ("BOTTOMPADDING", (0, 0), (-1, -1), 3),
    ]))

    def fuss(c, d):
        c.saveState()
        c.setFont("TL", 7.5)
        c.setFillColor(GRAU)
        c.drawString(12 * mm, 7 * mm, "Erstellt am " + datetime.date.today().strftime("%d.%m.%Y"))
        c.drawRightString(landscape(A4)[0] - 12 * mm, 7 * mm,
                          "Nebenkosten-Statistik · Seite %d" % d.page)
        c.restoreState()

    doc.build([Paragraph("Alle Abrechnungen", H2), t,
               Paragraph("Saldo: + = Rückzahlung an den Gast, − = Nachzahlung. Tage = Übernachtungen.", FN)],
              onFirstPage=fuss, onLaterPages=fuss)
    return buf.getvalue()


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        zeilen = json.load(f)
    t0 = time.perf_counter()
    bericht(zeilen)
    print((time.perf_counter() - t0) * 1000)


if __name__ == "__main__":
    main()
