#!/usr/bin/python3
"""The tables of the cash-book year report built with ReportLab from the period record that
bench/kassenbuch_bench.cpp writes (argument: its JSON file), for a side-by-side time.
Prints the milliseconds of one build."""
import io
import json
import sys
import time

from reportlab.lib import colors
from reportlab.lib.enums import TA_RIGHT
from reportlab.lib.fonts import addMapping
from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.platypus import Paragraph, SimpleDocTemplate, Spacer, Table, TableStyle

D = "/usr/share/fonts/truetype/dejavu/"
pdfmetrics.registerFont(TTFont("TL", D + "DejaVuSans.ttf"))
pdfmetrics.registerFont(TTFont("TL-Bold", D + "DejaVuSans-Bold.ttf"))
addMapping("TL", 0, 0, "TL")
addMapping("TL", 1, 0, "TL-Bold")
addMapping("TL", 0, 1, "TL")
addMapping("TL", 1, 1, "TL-Bold")

GRAU, LINIE = colors.HexColor("#6B7A80"), colors.HexColor("#D9D4C7")
KOPF, LETZTE = colors.HexColor("#EFEBE1"), colors.HexColor("#F7F4EC")
P = ParagraphStyle("p", fontName="TL", fontSize=8.5, leading=10.5)
PR = ParagraphStyle("pr", parent=P, alignment=TA_RIGHT)
PB = ParagraphStyle("pb", parent=P, fontName="TL-Bold")
PBR = ParagraphStyle("pbr", parent=PB, alignment=TA_RIGHT)
H1 = ParagraphStyle("h1", fontName="TL-Bold", fontSize=17, leading=22)
H2 = ParagraphStyle("h2", fontName="TL-Bold", fontSize=11.5, leading=15, spaceBefore=8, spaceAfter=3)
U = ParagraphStyle("u", parent=P, textColor=GRAU)
K = ParagraphStyle("k", parent=P, textColor=GRAU)
W = A4[0] - 30 * mm


def esc(s):
    return str(s or "").replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def eur(x):
    s = f"{abs(x):,.2f}".replace(",", "X").replace(".", ",").replace("X", ".")
    return ("-" if x < 0 else "") + s + " €"


def vz(x):
    return ("−" if x < 0 else "") + eur(abs(x))


def tab(daten, spalten, kopf=True, fett_letzte=False):
    t = Table(daten, colWidths=spalten, repeatRows=1 if kopf else 0)
    st = [("VALIGN", (0, 0), (-1, -1), "TOP"), ("LINEBELOW", (0, 0), (-1, -1), 0.3, LINIE),
          ("TOPPADDING", (0, 0), (-1, -1), 2.5), ("BOTTOMPADDING", (0, 0), (-1, -1), 2.5),
          ("LEFTPADDING", (0, 0), (-1, -1), 3), ("RIGHTPADDING", (0, 0), (-1, -1), 3)]
    if kopf:
        st.append(("BACKGROUND", (0, 0), (-1, 0), KOPF))
    if fett_letzte:
        st.append(("BACKGROUND", (0, -1), (-1, -1), LETZTE))
    t.setStyle(TableStyle(st))
    return t


def bauen(d):
    titel = d["titel"]
    teile = [Paragraph(esc(titel), H1), Paragraph(esc(d["haus"]) + " · Vermieter · erstellt am 01.01.2025", U),
             Spacer(1, 8)]
    teile.append(tab([[Paragraph("<b>Einnahmen</b>", P), Paragraph(eur(d["summe_ein"]), PBR)],
                      [Paragraph("<b>Ausgaben</b>", P), Paragraph("−" + eur(d["summe_aus"]), PBR)],
                      [Paragraph("<b>Ergebnis</b>", P), Paragraph(vz(d["ergebnis"]), PBR)]],
                     [W * 0.7, W * 0.3], False, True))
    teile.append(Paragraph("Monatsübersicht", H2))
    rows = [[Paragraph("<b>Monat</b>", P)] + [Paragraph("<b>%s</b>" % k, PR) for k in ("Einnahmen", "Ausgaben", "Ergebnis")]]
    for m in d["monate"]:
        rows.append([Paragraph(m[0], P), Paragraph(eur(m[1]), PR), Paragraph(eur(m[2]), PR), Paragraph(vz(m[3]), PR)])
    rows.append([Paragraph("<b>Summe</b>", P), Paragraph(eur(d["summe_ein"]), PBR), Paragraph(eur(d["summe_aus"]), PBR),
                 Paragraph(vz(d["ergebnis"]), PBR)])
    teile.append(tab(rows, [W * f for f in (0.4, 0.2, 0.2, 0.2)], True, True))
    teile.append(Paragraph("Gegenüberstellung nach Kategorien", H2))
    rows = [[Paragraph("<b>Einnahmen</b>", P), Paragraph("<b>Betrag</b>", PR), Paragraph("<b>Ausgaben</b>", P), Paragraph("<b>Betrag</b>", PR)]]
    for i in range(max(len(d["kat_ein"]), len(d["kat_aus"]), 1)):
        r = []
        for seite in (d["kat_ein"], d["kat_aus"]):
            r += [Paragraph(esc(seite[i][0]), P), Paragraph(eur(seite[i][1]), PR)] if i < len(seite) else ["", ""]
        rows.append(r)
    rows.append([Paragraph("<b>Summe</b>", P), Paragraph(eur(d["summe_ein"]), PBR), Paragraph("<b>Summe</b>", P), Paragraph(eur(d["summe_aus"]), PBR)])
    teile.append(tab(rows, [W * f for f in (0.32, 0.18, 0.32, 0.18)], True, True))
    teile.append(Paragraph("Nach Zahlweg", H2))
    rows = [[Paragraph("<b>Zahlweg</b>", P)] + [Paragraph("<b>%s</b>" % k, PR) for k in ("Einnahmen", "Ausgaben", "Saldo")]]
    for z in d["zahlweg"]:
        rows.append([Paragraph(esc(z[0]), P), Paragraph(eur(z[1]), PR), Paragraph(eur(z[2]), PR), Paragraph(vz(round(z[1] - z[2], 2)), PR)])
    teile.append(tab(rows, [W * f for f in (0.4, 0.2, 0.2, 0.2)]))
    spalten = [W * f for f in (0.10, 0.19, 0.27, 0.14, 0.09, 0.07, 0.14)]
    for ueberschrift, liste in (("Einnahmen – Einzelposten", d["ein"]), ("Ausgaben – Einzelposten", d["aus"])):
        teile.append(Paragraph(ueberschrift, H2))
        rows = [[Paragraph("<b>%s</b>" % k, P) for k in ("Datum", "Kategorie", "Beschreibung", "Haus", "Zahlweg", "Beleg")]
                + [Paragraph("<b>Betrag</b>", PR)]]
        for e in liste:
            text = esc(e["text"]) + (" <font color='#6B7A80'>(aus Buchung)</font>" if e["auto"] else "")
            dt = e["datum"][:10]
            rows.append([Paragraph("%s.%s.%s" % (dt[8:10], dt[5:7], dt[0:4]), P), Paragraph(esc(e["kategorie"]), P),
                         Paragraph(text, P), Paragraph(esc(e["haus"]) if e["haus"] else "beide", P),
                         Paragraph(esc(e["zahlweg"]), P), Paragraph("ja", P) if e.get("beleg") else "",
                         Paragraph(eur(e["betrag"]), PR)])
        rows.append(["", "", Paragraph("<b>Summe</b>", P), "", "", "", Paragraph(eur(sum(e["betrag"] for e in liste)), PBR)])
        teile.append(tab(rows, spalten, True, True))

    def fuss(c, doc):
        c.saveState()
        c.setFont("TL", 7)
        c.setFillColor(GRAU)
        c.drawRightString(A4[0] - 15 * mm, 9 * mm, "%s · Seite %d" % (titel, doc.page))
        c.restoreState()

    buf = io.BytesIO()
    doc = SimpleDocTemplate(buf, pagesize=A4, leftMargin=15 * mm, rightMargin=15 * mm, topMargin=15 * mm,
                            bottomMargin=15 * mm, title=titel)
    doc.build(teile, onFirstPage=fuss, onLaterPages=fuss)
    return buf.getvalue()


d = json.load(open(sys.argv[1], encoding="utf-8"))
t = time.perf_counter()
bauen(d)
print("%.1f" % ((time.perf_counter() - t) * 1000))
