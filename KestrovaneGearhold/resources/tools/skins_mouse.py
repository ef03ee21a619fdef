"""Images of the mouse's pages (device view drawings, battery, function tabs,
lighting and performance panels), drawn in a skin's palette (see make_skins.py)."""


def _svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'{body}</svg>\n')


def _icon(body, colour, size):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 24 24">'
            f'{body.format(c=colour)}</svg>\n')


SHAPES = {
    "refresh": '<path d="M19 12 A7 7 0 1 1 16.5 6.6" fill="none" stroke="{c}" stroke-width="1.9" stroke-linecap="round"/>'
               '<path d="M17.5 2.5 V7 H13" fill="none" stroke="{c}" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>',
    "tips": '<circle cx="12" cy="12" r="9" fill="none" stroke="{c}" stroke-width="1.7"/>'
            '<rect x="11" y="10" width="2" height="7" rx="1" fill="{c}"/><circle cx="12" cy="7.3" r="1.3" fill="{c}"/>',
    "plus": '<path d="M12 5 V19 M5 12 H19" stroke="{c}" stroke-width="2" stroke-linecap="round"/>',
    "minus": '<path d="M5 12 H19" stroke="{c}" stroke-width="2" stroke-linecap="round"/>',
    "device": '<rect x="6.5" y="2.5" width="11" height="19" rx="5.5" fill="none" stroke="{c}" stroke-width="1.7"/>'
              '<path d="M12 3 V9" stroke="{c}" stroke-width="1.7"/><circle cx="12" cy="15" r="1.6" fill="{c}"/>',
    "close": '<path d="M7 7 L17 17 M17 7 L7 17" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
}


def _battery(level, colour, frame):
    width = {1: 4, 2: 8, 3: 13}[level]
    return _svg(20, 20,
                f'<rect x="1.5" y="5.5" width="15" height="9" rx="2" fill="none" stroke="{frame}" stroke-width="1.3"/>'
                f'<rect x="17" y="8" width="2" height="4" rx="0.8" fill="{frame}"/>'
                f'<rect x="3" y="7" width="{width}" height="6" rx="1" fill="{colour}"/>')


def _mouse(p, white_shell, glow=None, lines=False):
    """Top view of the TYK44 on the device view's 493 x 576 panel."""
    shell = "#E8EAEE" if white_shell else "#2B2F36"
    edge = "#AEB3BB" if white_shell else "#4A505A"
    seam = "#C4C8CF" if white_shell else "#15181C"
    wheel = "#8E949C" if white_shell else "#5C636E"
    body = ''
    if glow:
        body += (f'<defs><radialGradient id="g" cx="50%" cy="70%" r="55%">'
                 f'<stop offset="0" stop-color="{glow}" stop-opacity="0.75"/>'
                 f'<stop offset="1" stop-color="{glow}" stop-opacity="0"/></radialGradient></defs>'
                 f'<ellipse cx="246" cy="360" rx="190" ry="210" fill="url(#g)"/>')
    body += (f'<ellipse cx="246" cy="512" rx="110" ry="14" fill="{p["shadow"]}" opacity="0.35"/>'
             f'<path d="M246 70 C330 70 362 150 362 260 C362 400 318 500 246 500 C174 500 130 400 130 260 '
             f'C130 150 162 70 246 70 Z" fill="{shell}" stroke="{edge}" stroke-width="3"/>'
             f'<path d="M246 72 V215 M134 222 C190 236 302 236 358 222" fill="none" stroke="{seam}" stroke-width="3"/>'
             f'<rect x="236" y="118" width="20" height="48" rx="10" fill="{wheel}" stroke="{p["accent"]}" stroke-width="2"/>'
             f'<rect x="240" y="184" width="12" height="18" rx="3" fill="{p["accent"]}"/>'
             f'<path d="M134 250 L124 262 L124 330 L134 340" fill="none" stroke="{edge}" stroke-width="4" stroke-linecap="round"/>'
             f'<path d="M176 420 C210 470 282 470 316 420" fill="none" stroke="{p["accent"]}" stroke-width="6" stroke-linecap="round"/>')
    if glow:
        body += (f'<path d="M180 300 C200 280 292 280 312 300 C330 330 320 390 246 400 C172 390 162 330 180 300 Z" '
                 f'fill="{glow}" opacity="0.45"/>')
    if lines:
        stroke = p["sub"]
        for x1, y1, x2, y2 in ((92, 151, 190, 151), (300, 151, 398, 151), (256, 142, 300, 228), (300, 228, 398, 228),
                               (92, 290, 126, 290), (92, 337, 126, 337), (246, 193, 300, 281), (300, 281, 398, 281)):
            body += f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{stroke}" stroke-width="1.5"/>'
            body += f'<circle cx="{x2 if x2 < 246 else x1}" cy="{y2 if x2 < 246 else y1}" r="3" fill="{p["accent"]}"/>'
    return _svg(493, 576, body)


def _panel(w, h, p, radius=10):
    return _svg(w, h, f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{radius}" '
                      f'fill="{p["popup"]}" stroke="{p["border"]}"/>')


def _tab_marker(p):
    return _svg(60, 30, f'<rect x="0" y="26" width="60" height="4" rx="2" fill="{p["accent"]}"/>')


def _radio(p, checked):
    if checked:
        body = (f'<circle cx="9" cy="9" r="8" fill="{p["accent"]}"/>'
                f'<path d="M5 9.2 L7.8 12 L13 6.5" fill="none" stroke="{p["accent_text"]}" stroke-width="2" '
                f'stroke-linecap="round" stroke-linejoin="round"/>')
    else:
        body = f'<circle cx="9" cy="9" r="7.3" fill="none" stroke="{p["sub"]}" stroke-width="1.5"/>'
    return _svg(18, 18, body)


def mouse_images(p, lang):
    out = {}
    for white in (False, True):
        suffix = ".white" if white else ""
        out[f"bgDeviceShowTYK44.Normal{suffix}.png"] = _mouse(p, white)
        out[f"bgDeviceShowTYK44.Normal.WithLineNoText{suffix}.png"] = _mouse(p, white, lines=True)
        out[f"bgDeviceShowTYK44.Cold{suffix}.png"] = _mouse(p, white, glow="#3DA5FF")
        out[f"bgDeviceShowTYK44.Warm{suffix}.png"] = _mouse(p, white, glow="#FF7A2F")
    out["Battery1.png"] = _battery(1, "#FF4D4F", p["icon"])
    out["Battery2.png"] = _battery(2, "#FFB020", p["icon"])
    out["Battery3.png"] = _battery(3, p["accent"], p["icon"])
    out["bg.dialogTYK44Functions_Performance_AdvanceOption.Clean.png"] = _panel(258, 211, p)
    out["bg018.png"] = _svg(319, 380, f'<rect x="0.5" y="0.5" width="318" height="379" rx="8" fill="{p["panel2"]}" '
                                      f'stroke="{p["border"]}"/>')
    out["tyk44.tab.checked.png"] = _tab_marker(p)
    out["tyk44.radio.checked.png"] = _radio(p, True)
    out["tyk44.radio.unchecked.png"] = _radio(p, False)
    for name in ("refresh", "tips", "plus", "minus", "device", "close"):
        out[f"tyk44.{name}.png"] = _icon(SHAPES[name], p["icon"], 24)
        out[f"tyk44.{name}.hover.png"] = _icon(SHAPES[name], p["accent"], 24)
    return out
