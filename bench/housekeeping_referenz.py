#!/usr/bin/python3
"""The housekeeping list of bench/housekeeping_bench.cpp built with ReportLab from the same plan
data (a JSON file), for a side-by-side time. Arguments: the JSON file and the number of
builds. Prints the mean milliseconds per build."""
import datetime
import io
import json
import sys
import time

from reportlab.lib import colors
from reportlab.lib.fonts import addMapping
from reportlab.lib.pagesizes import A4, landscape
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.platypus import KeepTogether, Paragraph, SimpleDocTemplate, Spacer, Table, TableStyle

D = "/usr/share/fonts/truetype/dejavu/"
pdfmetrics.registerFont(TTFont("TL", D + "DejaVuSans.ttf"))
pdfmetrics.registerFont(TTFont("TL-Bold", D + "DejaVuSans-Bold.ttf"))
addMapping("TL", 0, 0, "TL")
addMapping("TL", 1, 0, "TL-Bold")
addMapping("TL", 0, 1, "TL")
addMapping("TL", 1, 1, "TL-Bold")

AKZENT, GRAU, LINIE = colors.HexColor("#1F6F5C"), colors.HexColor("#6B7A80"), colors.HexColor("#DDD6C8")
WT = ["Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"]
T = {"titel": "Housekeeping-Liste", "zeitraum": "Zeitraum", "erstellt": "Erstellt am", "seite": "Seite",
     "anreise": "Anreise", "abreise": "Abreise", "tage": "Tage", "gast": "Gast", "gaeste": "Gäste",
     "flug": "Flug", "kontakt": "Kontakt", "hinweis": "Hinweis", "ab": "ab", "bis": "bis", "uhr": "Uhr",
     "ankunft": "Ankunft", "abflug": "Abflug", "erw": "über 16", "kinder": "Kinder",
     "keine": "Keine Aufenthalte in diesem Zeitraum.", "plan": "Reinigungsplan", "datum": "Datum",
     "haus": "Haus", "nach": "Reinigung nach Abreise von", "naechste": "Nächste Anreise",
     "wechsel": "Gästewechsel am selben Tag – Reinigung bis {zeit} Uhr fertig",
     "keine_folge": "keine weitere Buchung", "lang": "Langzeit", "angebot": "noch nicht bestätigt",
     "laufend": "läuft bereits", "naechster": "nächster Gast (nach dem Zeitraum)"}
KG = "<font size='7.5' color='#6B7A80'>"


def esc(s):
    return (s or "").replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def datum(iso, wt=True):
    d = datetime.date.fromisoformat(iso)
    return (WT[d.weekday()] + " " if wt else "") + d.strftime("%d.%m.%Y")


def uhr(z):
    return (z + " " + T["uhr"]).strip() if z else ""


def erstellen(x, checkin="15:00", checkout="10:00", vermieter="Anna Vermieterin",
              kontakt="+49 171 1234567 · anna@example.org"):
    st = lambda n, f, s, l, c=colors.black: ParagraphStyle(n, fontName=f, fontSize=s, leading=l, textColor=c)
    H1, P, PK = st("h1", "TL-Bold", 16, 20, AKZENT), st("p", "TL", 9, 11.5), st("pk", "TL", 7.5, 9, GRAU)
    HB, H2 = st("hb", "TL-Bold", 11, 14), st("h2", "TL-Bold", 12, 15, AKZENT)
    breite = landscape(A4)[0] - 24 * mm
    story = [Paragraph(T["titel"], H1),
             Paragraph(T["zeitraum"] + ": <b>" + datum(x["von"]) + " – " + datum(x["bis"]) + "</b> · "
                       + esc(vermieter) + (" · " + esc(kontakt) if kontakt else ""), P),
             Spacer(1, 6)]
    wechsel = T["wechsel"].format(zeit=esc(checkin))
    alle = []
    for h in x["haeuser"]:
        story.append(Spacer(1, 6))
        band = Table([[Paragraph("<font color='white'><b>" + esc(h["name"]) + "</b></font>", HB)]],
                     colWidths=[breite])
        band.setStyle(TableStyle([("BACKGROUND", (0, 0), (-1, -1), colors.HexColor(h["farbe"])),
                                  ("TOPPADDING", (0, 0), (-1, -1), 4), ("BOTTOMPADDING", (0, 0), (-1, -1), 4),
                                  ("LEFTPADDING", (0, 0), (-1, -1), 6), ("RIGHTPADDING", (0, 0), (-1, -1), 6)]))
        story.append(band)
        alle += h["reinigung"]
        if not h["aufenthalte"]:
            story += [Spacer(1, 3), Paragraph(T["keine"], PK)]
            continue
        rows = [[Paragraph(T[k], PK) for k in
                 ("anreise", "abreise", "tage", "gast", "gaeste", "flug", "kontakt", "hinweis")]]
        for a in h["aufenthalte"]:
            fl = []
            for f, z, w in ((a["flug_an"], a["zeit_an"], "ankunft"), (a["flug_ab"], a["zeit_ab"], "abflug")):
                if f or z:
                    fl.append("<b>" + (esc(f) or "–") + "</b> " + KG + T[w] + " " + esc(uhr(z)) + "</font>")
            hw = []
            if a["laufend"]:
                hw.append(T["laufend"])
            if a["naechster"]:
                hw.append("<b><font color='#1F6F5C'>" + T["naechster"] + "</font></b>")
            if a["status"] == "angebot":
                hw.append("<font color='#8a5a10'>" + T["angebot"] + "</font>")
            if a["langzeit"]:
                hw.append(T["lang"])
            if a["wechsel_an"]:
                hw.append("<b><font color='#B3392F'>" + wechsel + "</font></b>")
            zahl = str(a["erw"]) + " " + T["erw"] + (", " + str(a["kinder"]) + " " + T["kinder"] if a["kinder"] else "")
            rows.append([
                Paragraph("<b>" + datum(a["anreise"]) + "</b><br/>" + KG + T["ab"] + " " + uhr(checkin) + "</font>", P),
                Paragraph("<b>" + datum(a["abreise"]) + "</b><br/>" + KG + T["bis"] + " " + uhr(checkout) + "</font>", P),
                Paragraph(str(a["tage"]), P),
                Paragraph("<b>" + esc(a["gast"]) + "</b>" + ("<br/>" + KG + esc(a["land"]) + "</font>" if a["land"] else ""), P),
                Paragraph("<b>" + str(a["erw"] + a["kinder"]) + "</b> " + KG + "(" + zahl + ")</font>", P),
                Paragraph("<br/>".join(fl) or "–", P),
                Paragraph("<br/>".join(esc(k) for k in (a["telefon"], a["email"]) if k) or "–", P),
                Paragraph("<br/>".join(hw), P)])
        t = Table(rows, colWidths=[breite * f for f in (0.11, 0.11, 0.045, 0.17, 0.11, 0.14, 0.18, 0.135)],
                  repeatRows=1)
        t.setStyle(TableStyle([("LINEBELOW", (0, 0), (-1, 0), 0.8, AKZENT), ("LINEBELOW", (0, 1), (-1, -1), 0.4, LINIE),
                               ("VALIGN", (0, 0), (-1, -1), "TOP"), ("TOPPADDING", (0, 0), (-1, -1), 3),
                               ("BOTTOMPADDING", (0, 0), (-1, -1), 3), ("LEFTPADDING", (0, 0), (-1, -1), 3),
                               ("RIGHTPADDING", (0, 0), (-1, -1), 3)]))
        story.append(t)
    if alle:
        alle.sort(key=lambda r: (r["datum"], r["haus"]))
        rows = [[Paragraph(T[k], PK) for k in ("datum", "haus", "nach", "naechste")]]
        stil = [("LINEBELOW", (0, 0), (-1, 0), 0.8, AKZENT), ("LINEBELOW", (0, 1), (-1, -1), 0.4, LINIE),
                ("VALIGN", (0, 0), (-1, -1), "TOP"), ("LEFTPADDING", (0, 0), (-1, -1), 4),
                ("RIGHTPADDING", (0, 0), (-1, -1), 6), ("TOPPADDING", (0, 0), (-1, -1), 3),
                ("BOTTOMPADDING", (0, 0), (-1, -1), 3)]
        for i, r in enumerate(alle, 1):
            nach = esc(r["gast"]) + " (" + str(r["gaeste"]) + " " + T["gaeste"] + ")"
            if r["flug_ab"] or r["zeit_ab"]:
                nach += "<br/>" + KG + T["flug"] + " " + (esc(r["flug_ab"]) or "–") + ", " + T["abflug"] + " " + esc(uhr(r["zeit_ab"])) + "</font>"
            if r["naechste"]:
                wer = datum(r["naechste"]) + " – " + esc(r["naechster_gast"]) + " (" + str(r["naechste_gaeste"]) + " " + T["gaeste"] + ")"
                if r["naechste"] == r["datum"]:
                    n = "<b><font color='#B3392F'>" + wer + "</font></b><br/><font size='7.5' color='#B3392F'>" + wechsel + "</font>"
                else:
                    n = wer
                if r["naechster_flug"] or r["naechste_zeit"]:
                    n += "<br/><font size='7.5'>" + T["flug"] + " " + (esc(r["naechster_flug"]) or "–") + ", " + T["ankunft"] + " " + esc(uhr(r["naechste_zeit"])) + "</font>"
            else:
                n = "<font color='#6B7A80'>" + T["keine_folge"] + "</font>"
            rows.append([Paragraph("<b>" + datum(r["datum"]) + "</b><br/>" + KG + T["ab"] + " " + uhr(checkout) + "</font>", P),
                         Paragraph(esc(r["haus"]), P), Paragraph(nach, P), Paragraph(n, P)])
            stil.append(("LINEBEFORE", (0, i), (0, i), 3, colors.HexColor(r["farbe"])))
        t = Table(rows, colWidths=[breite * f for f in (0.16, 0.16, 0.3, 0.38)], repeatRows=1)
        t.setStyle(TableStyle(stil))
        story += [Spacer(1, 10), KeepTogether([Paragraph(T["plan"], H2), Spacer(1, 3), t])]

    heute = datum(x["heute"], False)

    def fuss(c, doc):
        c.saveState()
        c.setFont("TL", 7)
        c.setFillColor(GRAU)
        c.drawString(12 * mm, 8 * mm, T["erstellt"] + " " + heute)
        c.drawRightString(landscape(A4)[0] - 12 * mm, 8 * mm, T["titel"] + " · " + T["seite"] + " " + str(doc.page))
        c.restoreState()

    buf = io.BytesIO()
    doc = SimpleDocTemplate(buf, pagesize=landscape(A4), leftMargin=12 * mm, rightMargin=12 * mm,
                            topMargin=12 * mm, bottomMargin=14 * mm, title=T["titel"], author=vermieter)
    doc.build(story, onFirstPage=fuss, onLaterPages=fuss)
    return buf.getvalue()


def main():
    x = json.load(open(sys.argv[1], encoding="utf-8"))
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    erstellen(x)
    t0 = time.perf_counter()
    for _ in range(n):
        erstellen(x)
    print("%.3f" % ((time.perf_counter() - t0) * 1000 / n))


if __name__ == "__main__":
    main()
