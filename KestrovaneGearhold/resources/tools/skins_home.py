"""Images of the home page, dashboard, system parameters, settings page, about
dialog and update dialog, drawn in a skin's palette (see make_skins.py)."""


def _svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'{body}</svg>\n')


def _icon(body, colour, size):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 24 24">'
            f'{body.format(c=colour)}</svg>\n')


# 24 x 24 strokes; {c} is the stroke colour.
SHAPES = {
    "thermometer": '<path d="M10 4 A2 2 0 0 1 14 4 V14.5 A4 4 0 1 1 10 14.5 Z" fill="none" stroke="{c}" stroke-width="1.7"/>'
                   '<circle cx="12" cy="17.5" r="2" fill="{c}"/><path d="M12 9 V16" stroke="{c}" stroke-width="1.7"/>',
    "memory": '<rect x="3" y="7" width="18" height="10" rx="1.5" fill="none" stroke="{c}" stroke-width="1.7"/>'
              '<path d="M7 10 V14 M10.5 10 V14 M14 10 V14 M17.5 10 V14 M5 17 V20 M19 17 V20" stroke="{c}" stroke-width="1.5"/>',
    "disk": '<rect x="3" y="5" width="18" height="14" rx="2" fill="none" stroke="{c}" stroke-width="1.7"/>'
            '<circle cx="12" cy="12" r="3.5" fill="none" stroke="{c}" stroke-width="1.5"/><circle cx="17.5" cy="16.5" r="0.9" fill="{c}"/>',
    "down": '<path d="M12 4 V19 M6 13 L12 19 L18 13" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>',
    "up": '<path d="M12 20 V5 M6 11 L12 5 L18 11" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>',
    "computer": '<rect x="2.5" y="3.5" width="19" height="13" rx="1.5" fill="none" stroke="{c}" stroke-width="1.6"/>'
                '<path d="M8 20.5 H16 M12 16.5 V20.5" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>',
    "board": '<rect x="3" y="3" width="18" height="18" rx="2" fill="none" stroke="{c}" stroke-width="1.6"/>'
             '<rect x="6" y="6" width="6" height="6" fill="none" stroke="{c}" stroke-width="1.4"/>'
             '<path d="M15 6 H18 M15 9 H18 M6 15 H18 M6 18 H12" stroke="{c}" stroke-width="1.4"/>',
    "cpu": '<rect x="6" y="6" width="12" height="12" rx="1.5" fill="none" stroke="{c}" stroke-width="1.6"/>'
           '<rect x="9.5" y="9.5" width="5" height="5" fill="{c}"/>'
           '<path d="M9 2.5 V6 M12 2.5 V6 M15 2.5 V6 M9 18 V21.5 M12 18 V21.5 M15 18 V21.5 M2.5 9 H6 M2.5 12 H6 M2.5 15 H6 M18 9 H21.5 M18 12 H21.5 M18 15 H21.5" stroke="{c}" stroke-width="1.4"/>',
    "gpu": '<rect x="2.5" y="6" width="19" height="11" rx="1.5" fill="none" stroke="{c}" stroke-width="1.6"/>'
           '<circle cx="9" cy="11.5" r="3" fill="none" stroke="{c}" stroke-width="1.4"/><circle cx="16" cy="11.5" r="1.5" fill="{c}"/>'
           '<path d="M5 17 V20 M10 17 V19 M14 17 V19" stroke="{c}" stroke-width="1.4"/>',
    "monitor": '<rect x="2.5" y="4" width="19" height="12.5" rx="1" fill="none" stroke="{c}" stroke-width="1.6"/>'
               '<path d="M12 16.5 V20 M7.5 20.5 H16.5" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>',
    "audio": '<path d="M4 9.5 H8 L13 5 V19 L8 14.5 H4 Z" fill="none" stroke="{c}" stroke-width="1.6" stroke-linejoin="round"/>'
             '<path d="M16 9 A4 4 0 0 1 16 15 M18.5 6.5 A7.5 7.5 0 0 1 18.5 17.5" fill="none" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>',
    "network": '<rect x="9" y="2.5" width="6" height="5" rx="1" fill="none" stroke="{c}" stroke-width="1.5"/>'
               '<rect x="2.5" y="16.5" width="6" height="5" rx="1" fill="none" stroke="{c}" stroke-width="1.5"/>'
               '<rect x="15.5" y="16.5" width="6" height="5" rx="1" fill="none" stroke="{c}" stroke-width="1.5"/>'
               '<path d="M12 7.5 V12 M5.5 16.5 V12 H18.5 V16.5" fill="none" stroke="{c}" stroke-width="1.5"/>',
    "bluetooth": '<path d="M7 7.5 L17 16.5 L12 21 V3 L17 7.5 L7 16.5" fill="none" stroke="{c}" stroke-width="1.8" '
                 'stroke-linejoin="round" stroke-linecap="round"/>',
    "close": '<path d="M7 7 L17 17 M17 7 L7 17" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "arrow_down": '<path d="M6 9 L12 15 L18 9" fill="none" stroke="{c}" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>',
}


def _panel(w, h, p, fill=None, radius=12):
    fill = fill or p["panel"]
    return _svg(w, h, f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{radius}" fill="{fill}" '
                      f'stroke="{p["border"]}"/>')


def _dial(p):
    # Semicircle of 168 x 87 around (84, 80): track, coloured scale, ticks and hub.
    track = f'<path d="M12 80 A72 72 0 0 1 156 80" fill="none" stroke="{p["panel2"]}" stroke-width="10" stroke-linecap="round"/>'
    scale = (f'<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0">'
             f'<stop offset="0" stop-color="{p["accent"]}"/><stop offset="0.6" stop-color="#FFB020"/>'
             f'<stop offset="1" stop-color="#FF4D4F"/></linearGradient></defs>'
             f'<path d="M12 80 A72 72 0 0 1 156 80" fill="none" stroke="url(#g)" stroke-width="4" stroke-linecap="round"/>')
    ticks = ""
    import math
    for i in range(11):
        a = math.pi * (1 - i / 10)
        x1, y1 = 84 + 60 * math.cos(a), 80 - 60 * math.sin(a)
        x2, y2 = 84 + 54 * math.cos(a), 80 - 54 * math.sin(a)
        ticks += f'<line x1="{x1:.1f}" y1="{y1:.1f}" x2="{x2:.1f}" y2="{y2:.1f}" stroke="{p["sub"]}" stroke-width="1.5"/>'
    hub = f'<circle cx="84" cy="80" r="6" fill="{p["text"]}"/>'
    return _svg(168, 87, track + scale + ticks + hub)


def _pointer(p):
    # Needle from near the pivot (84, 80) towards the upper left; the dial turns it.
    return _svg(84, 80, f'<polygon points="62.4,13.4 83.8,69.6 78.0,71.4" fill="{p["text"]}"/>')


def _bar_back(p):
    return _svg(236, 37, f'<rect x="0.5" y="8.5" width="235" height="20" rx="10" fill="{p["panel2"]}" stroke="{p["border"]}"/>')


def _bar_fill(p):
    return _svg(184, 19, f'<defs><linearGradient id="f" x1="0" y1="0" x2="1" y2="0">'
                         f'<stop offset="0" stop-color="{p["accent"]}"/><stop offset="1" stop-color="#3D8BFF"/>'
                         f'</linearGradient></defs><rect x="0" y="0" width="184" height="19" rx="9.5" fill="url(#f)"/>')


def _wave_back(p):
    return _svg(236, 160, f'<defs><linearGradient id="w" x1="0" y1="0" x2="0" y2="1">'
                          f'<stop offset="0" stop-color="{p["accent"]}" stop-opacity="0.85"/>'
                          f'<stop offset="1" stop-color="{p["accent"]}" stop-opacity="0.08"/></linearGradient></defs>'
                          f'<rect width="236" height="160" fill="url(#w)"/>')


def _radio(p, checked):
    if checked:
        body = (f'<circle cx="9" cy="9" r="7.5" fill="none" stroke="{p["accent"]}" stroke-width="1.5"/>'
                f'<circle cx="9" cy="9" r="4" fill="{p["accent"]}"/>')
    else:
        body = f'<circle cx="9" cy="9" r="7.5" fill="none" stroke="{p["sub"]}" stroke-width="1.5"/>'
    return _svg(18, 18, body)


def home_images(p, lang):
    """name -> SVG text for one skin folder."""
    out = {
        "RadioButton.bg.Checked.png": _svg(28, 4, f'<rect width="28" height="4" rx="2" fill="{p["accent"]}"/>'),
        "btn.bluetooth.png": _icon(SHAPES["bluetooth"], p["text"], 20),
        "bg.GeneralStatus.png": _panel(276, 278, p),
        "bg.NetworkStatus.png": _panel(276, 572, p),
        "bg.FanPercentage.png": _dial(p),
        "FanPercentagePointer.png": _pointer(p),
        "HPercentage.Backround.png": _bar_back(p),
        "HPercentage.Forground.png": _bar_fill(p),
        "WaveChart.Backround.png": _wave_back(p),
        "temperature.png": _icon(SHAPES["thermometer"], p["icon"], 24),
        "Memory.png": _icon(SHAPES["memory"], p["icon"], 24),
        "Disk.png": _icon(SHAPES["disk"], p["icon"], 24),
        "DownArraw.png": _icon(SHAPES["down"], p["accent"], 24),
        "UpArraw.png": _icon(SHAPES["up"], "#3D8BFF", 24),
        "sys.computer.png": _icon(SHAPES["computer"], p["accent"], 48),
        "Popup_bg3.png": _panel(440, 318, p, p["popup"], 10),
        "bg.189981.png": _panel(385, 283, p, p["popup"], 10),
        "close.png": _icon(SHAPES["close"], p["icon"], 25),
        "close_hover.png": _icon(SHAPES["close"], p["accent"], 25),
        "close_click.png": _icon(SHAPES["close"], p["sub"], 25),
        "combobox.arrow.png": _icon(SHAPES["arrow_down"], p["sub"], 12),
        "radio.checked.png": _radio(p, True),
        "radio.unchecked.png": _radio(p, False),
    }
    for name in ("board", "cpu", "memory", "disk", "gpu", "monitor", "audio", "network"):
        out[f"sys.{name}.png"] = _icon(SHAPES[name], p["icon"], 32)
    return out
