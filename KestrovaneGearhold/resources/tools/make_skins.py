#!/usr/bin/env python3
"""Builds the resource tree of the application from vector sources.

For every skin folder (skin x language) it writes the images as SVG, renders
them to PNG with rsvg-convert, writes the style sheets from the templates in
../qss (filled with the skin's palette), copies the fonts and writes the .qrc
that lists everything.  One palette per skin; icons are shared shapes drawn in
the palette's colours, so the four folders stay consistent.

usage: make_skins.py --qss DIR --out DIR --font NAME=PATH ... --stamp FILE
"""
import argparse
import os
import shutil
import string
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skins_home  # noqa: E402
from skin_cooler import cooler_images
import skins_mouse  # noqa: E402
import skins_mousekeys  # noqa: E402
import skin_cooler2  # noqa: E402
import join_qss  # noqa: E402

# accent_fg and warn_fg: the accent and warning colours for text, dark enough on
# the white skin's light panels to be read (3:1 and more).
PALETTES = {
    "black": dict(bg="#15171A", panel="#1E2126", panel2="#262A30", border="#2E333A",
                  text="#FFFFFF", sub="#8E8E8E", icon="#C8CCD2", hover="#2C3138",
                  accent="#00DDAA", accent_text="#0C0C0C", shadow="#000000", popup="#1C1F24",
                  accent_fg="#00DDAA", warn_fg="#FFB020"),
    "white": dict(bg="#F3F5F7", panel="#FFFFFF", panel2="#E9ECEF", border="#D5D9DE",
                  text="#1A1C1F", sub="#6B7078", icon="#4A4F57", hover="#E2E6EA",
                  accent="#00DDAA", accent_text="#0C0C0C", shadow="#8A9099", popup="#FFFFFF",
                  accent_fg="#00806A", warn_fg="#B26A00"),
}
LANGS = {"zh_cn": "zh", "en_us": "en"}
WARN = "#FFB020"
ERROR = "#FF4D4F"

# ---------------------------------------------------------------- icon shapes
# 24 x 24 strokes; {c} is the stroke colour.
ICONS = {
    "home": '<path d="M3.5 11 L12 4 L20.5 11 V20 H14.5 V14.5 H9.5 V20 H3.5 Z" fill="none" stroke="{c}" stroke-width="1.8" stroke-linejoin="round"/>',
    "mouse": '<rect x="6.5" y="2.5" width="11" height="19" rx="5.5" fill="none" stroke="{c}" stroke-width="1.8"/><line x1="12" y1="3" x2="12" y2="9" stroke="{c}" stroke-width="1.8"/>',
    "cooler": '<circle cx="12" cy="12" r="9" fill="none" stroke="{c}" stroke-width="1.8"/><circle cx="12" cy="12" r="2" fill="{c}"/>'
              '<path d="M12 10 C10 6 12 4 14 5 M14 12.5 C18 13 18.5 15.5 16.5 16.5 M10.5 13 C8 16 6 15.5 6 13.5" fill="none" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>',
    "setting": '<circle cx="12" cy="12" r="3" fill="none" stroke="{c}" stroke-width="1.8"/>'
               '<path d="M12 2.5 V5.5 M12 18.5 V21.5 M2.5 12 H5.5 M18.5 12 H21.5 M5.3 5.3 L7.4 7.4 M16.6 16.6 L18.7 18.7 M5.3 18.7 L7.4 16.6 M16.6 7.4 L18.7 5.3" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>'
               '<circle cx="12" cy="12" r="6.5" fill="none" stroke="{c}" stroke-width="1.8"/>',
    "min": '<line x1="6" y1="12" x2="18" y2="12" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "close": '<path d="M6.5 6.5 L17.5 17.5 M17.5 6.5 L6.5 17.5" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "menu": '<path d="M5 7 H19 M5 12 H19 M5 17 H19" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "skin": '<path d="M15 3.5 A8.5 8.5 0 1 0 20.5 15 A7 7 0 0 1 15 3.5 Z" fill="none" stroke="{c}" stroke-width="1.8" stroke-linejoin="round"/>',
    "language": '<circle cx="12" cy="12" r="8.5" fill="none" stroke="{c}" stroke-width="1.6"/><ellipse cx="12" cy="12" rx="3.8" ry="8.5" fill="none" stroke="{c}" stroke-width="1.4"/><path d="M3.5 12 H20.5" stroke="{c}" stroke-width="1.4"/>',
    "bluetooth": '<path d="M7 7.5 L17 16.5 L12 21 V3 L17 7.5 L7 16.5" fill="none" stroke="{c}" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/>',
    "wireless": '<path d="M3 9.5 A13 13 0 0 1 21 9.5 M6.5 13 A8 8 0 0 1 17.5 13 M9.8 16.4 A3.5 3.5 0 0 1 14.2 16.4" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/><circle cx="12" cy="19.5" r="1.4" fill="{c}"/>',
    "wired": '<rect x="8" y="3" width="8" height="7" rx="1.5" fill="none" stroke="{c}" stroke-width="1.8"/><path d="M10 3 V1.5 M14 3 V1.5 M12 10 V15 C12 19 8 19 8 22" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "plus": '<circle cx="12" cy="12" r="9" fill="none" stroke="{c}" stroke-width="1.6"/><path d="M12 7.5 V16.5 M7.5 12 H16.5" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "minus": '<circle cx="12" cy="12" r="9" fill="none" stroke="{c}" stroke-width="1.6"/><path d="M7.5 12 H16.5" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "arrow": '<path d="M7 17 L17 7 M9 7 H17 V15" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>',
}


def svg(w, h, body, vb=None):
    vb = vb or f"0 0 {w} {h}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="{vb}">'
            f'{body}</svg>\n')


def icon(name, colour, size=24):
    return svg(size, size, ICONS[name].format(c=colour), "0 0 24 24")


def badge(fill, mark):
    """Round message icon with a white mark (i, ?, !, x)."""
    marks = {
        "i": '<rect x="10.8" y="10" width="2.4" height="8" rx="1" fill="#FFFFFF"/><circle cx="12" cy="6.8" r="1.5" fill="#FFFFFF"/>',
        "?": '<path d="M8.8 9 A3.3 3.3 0 1 1 13.2 12.1 C12.3 12.5 12 13 12 14.2" fill="none" stroke="#FFFFFF" stroke-width="2.2" stroke-linecap="round"/><circle cx="12" cy="18" r="1.4" fill="#FFFFFF"/>',
        "!": '<rect x="10.8" y="6" width="2.4" height="8.5" rx="1" fill="#FFFFFF"/><circle cx="12" cy="18" r="1.4" fill="#FFFFFF"/>',
        "x": '<path d="M8 8 L16 16 M16 8 L8 16" stroke="#FFFFFF" stroke-width="2.4" stroke-linecap="round"/>',
    }
    if mark == "!":
        shape = f'<path d="M12 2 L23 21.5 H1 Z" fill="{fill}" stroke-linejoin="round"/>'
        body = shape + marks[mark].replace('y="6"', 'y="8"').replace('cy="18"', 'cy="18.3"')
    else:
        body = f'<circle cx="12" cy="12" r="11" fill="{fill}"/>' + marks[mark]
    return svg(24, 24, body, "0 0 24 24")


def panel(w, h, p, radius=10, header=0):
    """Pop-up background: rounded panel with a thin border (nine-patch friendly)."""
    body = (f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{radius}" '
            f'fill="{p["popup"]}" stroke="{p["border"]}"/>')
    if header:
        body += f'<rect x="1" y="{header}" width="{w - 2}" height="1" fill="{p["border"]}"/>'
    return svg(w, h, body)


def main_bg(p):
    w, h = 1220, 820
    body = (f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="12" fill="{p["bg"]}" stroke="{p["border"]}"/>'
            f'<rect x="1" y="1" width="{w - 2}" height="55" rx="11" fill="{p["panel"]}"/>'
            f'<rect x="1" y="45" width="{w - 2}" height="11" fill="{p["panel"]}"/>'
            f'<rect x="1" y="56" width="{w - 2}" height="1" fill="{p["border"]}"/>'
            )
    return svg(w, h, body)


def logo_mark(size, p):
    return svg(size, size,
               f'<rect x="1" y="1" width="22" height="22" rx="6" fill="{p["accent"]}"/>'
               f'<path d="M8 6 V18 M8 12.5 L15.5 6 M10.5 10.5 L16 18" fill="none" stroke="{p["accent_text"]}" '
               f'stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>', "0 0 24 24")


def logo_title(p):
    return svg(131, 48,
               f'<g transform="translate(0,8) scale(1.33)"><rect x="1" y="1" width="22" height="22" rx="6" fill="{p["accent"]}"/>'
               f'<path d="M8 6 V18 M8 12.5 L15.5 6 M10.5 10.5 L16 18" fill="none" stroke="{p["accent_text"]}" stroke-width="2.4" '
               f'stroke-linecap="round" stroke-linejoin="round"/></g>'
               f'<text x="40" y="23" font-family="DejaVu Sans" font-weight="bold" font-size="11.5" fill="{p["text"]}">KESTROVANE</text>'
               f'<text x="40" y="39" font-family="DejaVu Sans" font-size="11" fill="{p["accent"]}" letter-spacing="1.5">GEARHOLD</text>')


NAV_HEADING = {"zh": ("设备中心", 'font-family="Noto Sans CJK SC, DejaVu Sans" font-size="12" letter-spacing="2"'),
               "en": ("DEVICE CENTER", 'font-family="DejaVu Sans" font-size="12" letter-spacing="2"')}


def logo_nav(p, lang):
    text, font = NAV_HEADING[lang]
    return svg(183, 18,
               f'<rect x="0" y="7" width="24" height="4" rx="2" fill="{p["accent"]}"/>'
               f'<text x="32" y="14" {font} fill="{p["sub"]}">{text}</text>')


def splash(p):
    w, h = 800, 600
    return svg(w, h,
               f'<rect width="{w}" height="{h}" fill="{p["bg"]}"/>'
               f'<circle cx="400" cy="260" r="150" fill="none" stroke="{p["border"]}" stroke-width="2"/>'
               f'<circle cx="400" cy="260" r="110" fill="none" stroke="{p["accent"]}" stroke-width="3" stroke-dasharray="40 18"/>'
               f'<g transform="translate(352,212) scale(4)"><rect x="1" y="1" width="22" height="22" rx="6" fill="{p["accent"]}"/>'
               f'<path d="M8 6 V18 M8 12.5 L15.5 6 M10.5 10.5 L16 18" fill="none" stroke="{p["accent_text"]}" stroke-width="2.4" '
               f'stroke-linecap="round" stroke-linejoin="round"/></g>'
               f'<text x="400" y="480" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold" font-size="34" '
               f'fill="{p["text"]}" letter-spacing="6">KESTROVANE</text>'
               f'<text x="400" y="520" text-anchor="middle" font-family="DejaVu Sans" font-size="18" fill="{p["accent"]}" '
               f'letter-spacing="10">GEARHOLD</text>')


def product(p):
    return svg(236, 215,
               f'<ellipse cx="118" cy="200" rx="70" ry="8" fill="{p["shadow"]}" opacity="0.35"/>'
               f'<path d="M118 12 C160 12 176 50 176 100 C176 160 150 194 118 194 C86 194 60 160 60 100 C60 50 76 12 118 12 Z" '
               f'fill="{p["panel2"]}" stroke="{p["border"]}" stroke-width="2"/>'
               f'<path d="M118 12 V80 M62 82 C90 88 146 88 174 82" fill="none" stroke="{p["border"]}" stroke-width="2"/>'
               f'<rect x="112" y="34" width="12" height="26" rx="6" fill="{p["bg"]}" stroke="{p["accent"]}" stroke-width="2"/>'
               f'<path d="M74 140 C90 176 146 176 162 140" fill="none" stroke="{p["accent"]}" stroke-width="4" stroke-linecap="round"/>')


def checkbox(p, checked):
    if checked:
        body = (f'<rect x="1" y="1" width="16" height="16" rx="4" fill="{p["accent"]}"/>'
                f'<path d="M4.5 9 L7.6 12 L13.5 5.8" fill="none" stroke="{p["accent_text"]}" stroke-width="2" '
                f'stroke-linecap="round" stroke-linejoin="round"/>')
    else:
        body = f'<rect x="1.5" y="1.5" width="15" height="15" rx="4" fill="none" stroke="{p["sub"]}" stroke-width="1.5"/>'
    return svg(18, 18, body)


def button_bg(p):
    return svg(40, 20, f'<rect x="0.5" y="0.5" width="39" height="19" rx="4" fill="{p["panel2"]}" stroke="{p["border"]}"/>')


NAV_TEXT = {
    "zh": {"home": "首页", "mouse": "鼠标", "cooler": "散热器", "setting": "设置"},
    "en": {"home": "Home", "mouse": "Mouse", "cooler": "Cooler", "setting": "Settings"},
}


def nav_button(name, text, p, state):
    """Navigation button face (248 x 56): icon and label, one image per state."""
    fill = {"normal": "none", "hover": p["hover"], "checked": p["accent"]}[state]
    fg = {"normal": p["sub"], "hover": p["text"], "checked": p["accent_text"]}[state]
    body = (f'<rect x="0" y="0" width="248" height="56" rx="10" fill="{fill}"/>'
            f'<g transform="translate(22,15) scale(1.0833)">{ICONS[name].format(c=fg)}</g>'
            f'<text x="66" y="34" font-family="Noto Sans CJK SC, DejaVu Sans" font-size="16" fill="{fg}">{text}</text>')
    return svg(248, 56, body)


def images_for(p, lang):
    """Every image of a skin folder: name -> SVG text."""
    out = {
        "img_pop_bg_normal.png": panel(200, 120, p),
        "bg.png": main_bg(p),
        "bg.Overlay.png": svg(1220, 820, '<rect width="1220" height="820" fill="#000000" fill-opacity="0.55"/>'),
        "SplashScreen.png": splash(p),
        "bg.MsgBox.png": panel(284, 117, p),
        "bg.Toast.png": panel(136, 60, p),
        "bg.InputBox.png": panel(385, 212, p),
        "INFO.png": badge(p["accent"], "i"),
        "question.png": badge("#3D8BFF", "?"),
        "warning.png": badge(WARN, "!"),
        "error.png": badge(ERROR, "x"),
        "logo1.png": logo_mark(64, p),
        "logo.title.png": logo_title(p),
        "logo.nav.png": logo_nav(p, lang),
        "img.tyk44.product.png": product(p),
        "ConnectMode.Bluetooth.png": icon("bluetooth", p["accent"], 20),
        "ConnectMode.Wireless.png": icon("wireless", p["accent"], 20),
        "ConnectMode.Wired.png": icon("wired", p["accent"], 20),
        "btnScaleAdd.png": icon("plus", p["icon"]),
        "btnScaleSub.png": icon("minus", p["icon"]),
        "bg.btn191881.png": svg(40, 20, '<rect x="0.5" y="0.5" width="39" height="19" rx="4" fill="#191881" fill-opacity="0" stroke="#3A3F46"/>'),
        "bg.button.png": button_bg(p),
        "checkbox.unchecked.png": checkbox(p, False),
        "checkbox.checked.png": checkbox(p, True),
        "icon.goconfig.png": icon("arrow", p["accent_text"], 16),
    }
    for name in ("home", "mouse", "cooler", "setting"):
        for state in ("normal", "hover", "checked"):
            suffix = "" if state == "normal" else "." + state
            out[f"nav.{name}{suffix}.png"] = nav_button(name, NAV_TEXT[lang][name], p, state)
    for name in ("min", "close", "menu", "skin", "language"):
        out[f"btn.{name}.png"] = icon(name, p["icon"], 30)
        out[f"btn.{name}.hover.png"] = icon(name, p["accent"], 30)
    out.update(skins_home.home_images(p, lang))
    out.update(cooler_images(p, lang, svg, icon, panel))
    out.update(skins_mouse.mouse_images(p, lang))
    out.update(skins_mousekeys.mousekeys_images(p, lang))
    out.update(skin_cooler2.cooler2_images(p, lang))
    return out


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return False
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return True


def render(svg_path, png_path):
    subprocess.run(["rsvg-convert", "-f", "png", "-o", png_path, svg_path], check=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qss", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--font", action="append", default=[])
    ap.add_argument("--stamp", required=True)
    a = ap.parse_args()

    files = []
    svg_dir = os.path.join(a.out, "svg")
    os.makedirs(svg_dir, exist_ok=True)
    qss_templates = sorted(n for n in os.listdir(a.qss) if n.endswith(".qss"))
    for skin, pal in PALETTES.items():
        for lang, short in LANGS.items():
            folder = f"skin_{skin}_{lang}"
            dst = os.path.join(a.out, "Pictures", folder)
            os.makedirs(dst, exist_ok=True)
            for name, text in images_for(pal, short).items():
                svg_path = os.path.join(svg_dir, f"{folder}.{name}.svg")
                png_path = os.path.join(dst, name)
                if write_if_changed(svg_path, text) or not os.path.exists(png_path):
                    render(svg_path, png_path)
                files.append(f"Pictures/{folder}/{name}")
            for name, data in skin_cooler2.binary_images(pal).items():
                path = os.path.join(dst, name)
                if not os.path.exists(path) or open(path, "rb").read() != data:
                    with open(path, "wb") as f:
                        f.write(data)
                files.append(f"Pictures/{folder}/{name}")
            values = dict(pal, folder=folder, lang=short, warn=WARN, error=ERROR)
            sheets = {}
            for qss in qss_templates:
                with open(os.path.join(a.qss, qss), encoding="utf-8") as f:
                    sheets[qss[:-4]] = string.Template(f.read()).substitute(values)
            # Global.qss carries every window's sheet, scoped to the window;
            # the windows' own files stay beside it as they are.
            app_sheet = sheets.pop("Global")
            sheets_out = dict(sheets, Global=join_qss.join(app_sheet, sheets))
            for name, text in sheets_out.items():
                write_if_changed(os.path.join(dst, name + ".qss"), text)
                files.append(f"Pictures/{folder}/{name}.qss")

    for folder, images in skin_cooler2.shared_images().items():
        dst = os.path.join(a.out, "Pictures", folder)
        os.makedirs(dst, exist_ok=True)
        for name, text in images.items():
            svg_path = os.path.join(svg_dir, f"{folder}.{name}.svg")
            png_path = os.path.join(dst, name)
            if write_if_changed(svg_path, text) or not os.path.exists(png_path):
                render(svg_path, png_path)
            files.append(f"Pictures/{folder}/{name}")

    os.makedirs(os.path.join(a.out, "Fonts"), exist_ok=True)
    for spec in a.font:
        name, path = spec.split("=", 1)
        dst = os.path.join(a.out, "Fonts", name)
        if not os.path.exists(dst) or os.path.getmtime(dst) < os.path.getmtime(path):
            shutil.copyfile(path, dst)
        files.append(f"Fonts/{name}")

    qrc = ['<!DOCTYPE RCC><RCC version="1.0">', '<qresource prefix="/">']
    qrc += [f'  <file>{f}</file>' for f in files]
    qrc += ['</qresource>', '</RCC>', '']
    write_if_changed(os.path.join(a.out, "kestrovane.qrc"), "\n".join(qrc))
    with open(a.stamp, "w") as f:
        f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
