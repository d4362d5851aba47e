#!/usr/bin/python3
"""The annual overview of bench/jahresuebersicht_bench.cpp built with ReportLab from the same year
records (a JSON file), for a side-by-side time. Prints the mean milliseconds per build."""
import datetime as dt
import io
import json
import sys
import time

from reportlab.lib import colors
from reportlab.lib.enums import TA_CENTER, TA_RIGHT
from reportlab.lib.fonts import addMapping
from reportlab.lib.pagesizes import A4, landscape
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.platypus import PageBreak, Paragraph, SimpleDocTemplate, Spacer, Table, TableStyle

D = "/usr/share/fonts/truetype/dejavu/"
pdfmetrics.registerFont(TTFont("TL", D + "DejaVuSans.ttf"))
pdfmetrics.registerFont(TTFont("TL-Bold", D + "DejaVuSans-Bold.ttf"))
addMapping("TL", 0, 0, "TL")
addMapping("TL", 1, 0, "TL-Bold")
addMapping("TL", 0, 1, "TL")
addMapping("TL", 1, 1, "TL-Bold")

MONATE = ["Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
          "Oktober", "November", "Dezember"]
GRAU, LINIE = colors.HexColor("#6B7A80"), colors.HexColor("#DDD6C8")


def hell(h, a):
    r, g, b = (int(h[i:i + 2], 16) for i in (1, 3, 5))
    return "#{:02x}{:02x}{:02x}".format(*(round(c + (255 - c) * a) for c in (r, g, b)))


def esc(s):
    return str(s or "").replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def eur(v):
    return f"{v:,.2f}".replace(",", "X").replace(".", ",").replace("X", ".") + " €"


def datum(s):
    return dt.date.fromisoformat(s) if s else None


def erstellen(jahr, haeuser, vermieter, kontakt):
    W, H = landscape(A4)
    breite = W - 24 * mm

    def st(name, **kw):
        kw.setdefault("fontName", "TL")
        kw.setdefault("fontSize", 8.5)
        kw.setdefault("leading", 11)
        return ParagraphStyle(name, **kw)

    P, PK = st("p"), st("pk", fontSize=7.5, leading=9, textColor=GRAU)
    PR, PKR = st("pr", alignment=TA_RIGHT), st("pkr", fontSize=7.5, leading=9, textColor=GRAU, alignment=TA_RIGHT)
    H1 = st("h1", fontName="TL-Bold", fontSize=17, leading=21)
    tage = 366 if (jahr % 4 == 0 and jahr % 100) or jahr % 400 == 0 else 365
    heute = dt.date.today().strftime("%d.%m.%Y")

    def fuss(c, doc):
        c.saveState()
        c.setFont("TL", 7.5)
        c.setFillColor(GRAU)
        c.drawString(12 * mm, 7 * mm, "Erstellt am " + heute)
        c.drawRightString(W - 12 * mm, 7 * mm, "Jahresübersicht %d · Seite %d" % (jahr, doc.page))
        c.restoreState()

    teile = []
    for i, h in enumerate(haeuser):
        if i:
            teile.append(PageBreak())
        farbe = h["farbe"]
        buchungen = [dict(b, anreise=datum(b["anreise"]), abreise=datum(b["abreise"]),
                          anz_bez=datum(b["anz_bez"]), rest_bez=datum(b["rest_bez"])) for b in h["buchungen"]]
        sperren = [dict(s, anreise=datum(s["anreise"]), abreise=datum(s["abreise"])) for s in h["sperren"]]
        aktiv = [b for b in buchungen if b["status"] == "bestaetigt"]
        belegt = sum(b["tage_jahr"] for b in aktiv)
        gesperrt = sum(s["tage_jahr"] for s in sperren)
        umsatz = sum(b["betrag"] for b in aktiv if b["anreise"].year == jahr)
        oa = len([b for b in aktiv if not b["anz_bez"]])
        orr = len([b for b in aktiv if not b["rest_bez"]])
        kopf = Table([[Paragraph("Jahresübersicht %d – <font color='%s'>%s</font>" % (jahr, farbe, esc(h["name"])), H1),
                       Paragraph(esc(vermieter) + "<br/><font color='#6B7A80'>" + esc(kontakt) + "</font>",
                                 st("k", fontSize=8, leading=10.5, alignment=TA_RIGHT))]],
                     colWidths=[breite * 0.62, breite * 0.38])
        kopf.setStyle(TableStyle([("VALIGN", (0, 0), (-1, -1), "TOP"), ("LEFTPADDING", (0, 0), (-1, -1), 0),
                                  ("RIGHTPADDING", (0, 0), (-1, -1), 0)]))
        teile += [kopf, Spacer(1, 3 * mm)]
        werte = [str(len(aktiv)), "%d von %d" % (belegt, tage), "%d %%" % round(belegt / tage * 100),
                 "%d Tage" % gesperrt, eur(umsatz), "%d Anz. · %d Rest" % (oa, orr)]
        labels = ["Buchungen", "Belegte Tage", "Auslastung", "Gesperrt (Micazu)", "Reisepreise (Anreise %d)" % jahr,
                  "Zahlungen offen"]
        kv = st("kv", fontSize=11, leading=14)
        kz = Table([[Paragraph(l, PK) for l in labels], [Paragraph("<b>" + esc(w) + "</b>", kv) for w in werte]],
                   colWidths=[breite / 6] * 6)
        kz.setStyle(TableStyle([("BACKGROUND", (0, 0), (-1, -1), colors.HexColor(hell(farbe, 0.88))),
                                ("LINEABOVE", (0, 0), (-1, 0), 2, colors.HexColor(farbe)),
                                ("TOPPADDING", (0, 0), (-1, -1), 4), ("BOTTOMPADDING", (0, 0), (-1, 0), 3),
                                ("BOTTOMPADDING", (0, 1), (-1, 1), 6), ("LEFTPADDING", (0, 0), (-1, -1), 6),
                                ("RIGHTPADDING", (0, 0), (-1, -1), 6), ("VALIGN", (0, 0), (-1, -1), "BOTTOM")]))
        teile += [kz, Spacer(1, 4 * mm)]

        belegung = {}
        for s in sperren:
            d = s["anreise"]
            while d < s["abreise"]:
                belegung[d] = ("sperre", None)
                d += dt.timedelta(days=1)
        for b in buchungen:
            d = b["anreise"]
            while d < b["abreise"]:
                belegung[d] = ("angebot" if b["status"] == "angebot" else "gast", b)
                d += dt.timedelta(days=1)
        f_angebot = hell(farbe, 0.6)
        kopfzeile = [Paragraph("", PK)] + [Paragraph(str(t), st("t", fontSize=6.5, leading=8, textColor=GRAU,
                                                                 alignment=TA_CENTER)) for t in range(1, 32)]
        mst = st("m", fontSize=7.5, leading=9)
        zellen = [kopfzeile] + [[Paragraph(MONATE[m - 1], mst)] + [""] * 31 for m in range(1, 13)]
        cmds = [("LEFTPADDING", (0, 0), (-1, -1), 1), ("RIGHTPADDING", (0, 0), (-1, -1), 1),
                ("TOPPADDING", (0, 0), (-1, -1), 0), ("BOTTOMPADDING", (0, 0), (-1, -1), 0),
                ("VALIGN", (0, 0), (-1, -1), "MIDDLE"), ("GRID", (1, 1), (-1, -1), 0.3, LINIE)]
        striche = []
        for m in range(1, 13):
            for t in range(1, 32):
                try:
                    d = dt.date(jahr, m, t)
                except ValueError:
                    cmds.append(("BACKGROUND", (t, m), (t, m), colors.HexColor("#E6E2D8")))
                    continue
                art, e = belegung.get(d, (None, None))
                bg = {"gast": farbe, "angebot": f_angebot, "sperre": "#B9B9B9"}.get(art) or (
                    "#F4F1EA" if d.weekday() >= 5 else "#FFFFFF")
                cmds.append(("BACKGROUND", (t, m), (t, m), colors.HexColor(bg)))
                if e and d == e["anreise"]:
                    striche.append(("LINEBEFORE", (t, m), (t, m), 1.6, colors.HexColor("#1F2A2E")))
        raster = Table(zellen, colWidths=[22 * mm] + [(breite - 22 * mm) / 31] * 31, rowHeights=[9] + [11.5] * 12)
        raster.setStyle(TableStyle(cmds + striche))
        legende = Table([["", Paragraph("bestätigt", PK), "", Paragraph("Angebot", PK), "", Paragraph("gesperrt", PK),
                          "", Paragraph("Wochenende frei", PK), "", Paragraph("Anreisetag (Strich links)", PK)]],
                        colWidths=[4 * mm, 18 * mm, 4 * mm, 16 * mm, 4 * mm, 16 * mm, 4 * mm, 30 * mm, 4 * mm, 44 * mm],
                        hAlign="LEFT")
        legende.setStyle(TableStyle([
            ("TOPPADDING", (0, 0), (-1, -1), 1), ("BOTTOMPADDING", (0, 0), (-1, -1), 1),
            ("VALIGN", (0, 0), (-1, -1), "MIDDLE"), ("BACKGROUND", (0, 0), (0, 0), colors.HexColor(farbe)),
            ("BACKGROUND", (2, 0), (2, 0), colors.HexColor(f_angebot)),
            ("BACKGROUND", (4, 0), (4, 0), colors.HexColor("#B9B9B9")),
            ("BACKGROUND", (6, 0), (6, 0), colors.HexColor("#F4F1EA")), ("BOX", (6, 0), (6, 0), 0.3, LINIE),
            ("LINEBEFORE", (8, 0), (8, 0), 1.6, colors.HexColor("#1F2A2E")), ("BOX", (8, 0), (8, 0), 0.3, LINIE)]))
        teile += [raster, Spacer(1, 1.5 * mm), legende, Spacer(1, 4 * mm)]

        def bez(d):
            return "✓ " + d.strftime("%d.%m.%y") if d else "<font color='#B3392F'>offen</font>"

        liste = [[Paragraph(t, PK) for t in ("Nr.", "Gast", "Anreise", "Abreise", "Tage", "davon %d" % jahr, "Gäste",
                                              "Status", "Quelle")] +
                 [Paragraph(t, PKR) for t in ("Reisepreis", "Anzahlung", "Restzahlung")]]
        for b in buchungen:
            liste.append([
                Paragraph("#%d" % b["nr"], P), Paragraph("<b>" + esc(b["gast"]) + "</b>", P),
                Paragraph(b["anreise"].strftime("%d.%m.%Y"), P), Paragraph(b["abreise"].strftime("%d.%m.%Y"), P),
                Paragraph(str((b["abreise"] - b["anreise"]).days), P), Paragraph(str(b["tage_jahr"]), P),
                Paragraph(str(b["gaeste"]), P), Paragraph("Angebot" if b["status"] == "angebot" else "bestätigt", P),
                Paragraph(b["quelle"], P), Paragraph(eur(b["betrag"]) if b["betrag"] else "–", PR),
                Paragraph(bez(b["anz_bez"]) if b["mit_anzahlung"] else "–", PR), Paragraph(bez(b["rest_bez"]), PR)])
        if not buchungen:
            liste.append([Paragraph("<font color='#6B7A80'>Keine Buchungen in %d.</font>" % jahr, P)] + [""] * 11)
        t = Table(liste, colWidths=[breite * f for f in (0.045, 0.2, 0.08, 0.08, 0.045, 0.065, 0.05, 0.075, 0.07,
                                                         0.1, 0.09, 0.1)], repeatRows=1)
        t.setStyle(TableStyle([("LINEBELOW", (0, 0), (-1, 0), 0.8, colors.HexColor(farbe)),
                               ("LINEBELOW", (0, 1), (-1, -1), 0.3, LINIE), ("LEFTPADDING", (0, 0), (-1, -1), 3),
                               ("RIGHTPADDING", (0, 0), (-1, -1), 3), ("VALIGN", (0, 0), (-1, -1), "TOP")]))
        teile += [t, Paragraph("Tage = Übernachtungen. „davon %d“ zählt nur die Übernachtungen in diesem Jahr; "
                               "Reisepreise in den Kennzahlen: bestätigte Buchungen mit Anreise %d." % (jahr, jahr),
                               st("fn", fontSize=7, leading=9, textColor=GRAU, spaceBefore=4))]
    buf = io.BytesIO()
    doc = SimpleDocTemplate(buf, pagesize=landscape(A4), leftMargin=12 * mm, rightMargin=12 * mm, topMargin=10 * mm,
                            bottomMargin=13 * mm, title="Jahresübersicht %d" % jahr, author=vermieter)
    doc.build(teile, onFirstPage=fuss, onLaterPages=fuss)
    return buf.getvalue(), doc.page


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        daten = json.load(f)
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    erstellen(daten["jahr"], daten["haeuser"], daten["vermieter"], daten["kontakt"])
    t0 = time.perf_counter()
    for _ in range(n):
        pdf, seiten = erstellen(daten["jahr"], daten["haeuser"], daten["vermieter"], daten["kontakt"])
    print("%.3f %d" % ((time.perf_counter() - t0) / n * 1000, seiten))
