"""Images of the mouse's key page, key selection dialog, macro list and editor,
page navigator and the trigger-mode and time dialogs, drawn in a skin's palette
(see make_skins.py)."""


def _svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'{body}</svg>\n')


def _icon(body, colour, size):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 24 24">'
            f'{body.format(c=colour)}</svg>\n')


def _panel(w, h, fill, stroke, radius=12):
    return _svg(w, h, f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{radius}" fill="{fill}" '
                      f'stroke="{stroke}"/>')


SHAPES = {
    "refresh": '<path d="M19 12 A7 7 0 1 1 16.5 6.6" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>'
               '<path d="M17 3 V7.2 H12.8" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>',
    "add": '<circle cx="12" cy="12" r="9" fill="none" stroke="{c}" stroke-width="1.6"/>'
           '<path d="M12 7.5 V16.5 M7.5 12 H16.5" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "reset": '<path d="M5 12 A7 7 0 1 0 7.5 6.6" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>'
             '<path d="M7 3 V7.2 H11.2" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>',
    "delete": '<path d="M5 7 H19 M9.5 7 V4.5 H14.5 V7 M7 7 L8 20 H16 L17 7" fill="none" stroke="{c}" stroke-width="1.7" '
              'stroke-linecap="round" stroke-linejoin="round"/>',
    "menu": '<circle cx="6" cy="12" r="1.7" fill="{c}"/><circle cx="12" cy="12" r="1.7" fill="{c}"/>'
            '<circle cx="18" cy="12" r="1.7" fill="{c}"/>',
    "close": '<path d="M7 7 L17 17 M17 7 L7 17" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
}

# 24 x 24 media symbols; {c} is the colour.
MEDIA = {
    "Volume.Addition": '<path d="M3 9.5 H6.5 L11 5.5 V18.5 L6.5 14.5 H3 Z" fill="{c}"/>'
                       '<path d="M17.5 8.5 V15.5 M14 12 H21" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "Volume.Subtraction": '<path d="M3 9.5 H6.5 L11 5.5 V18.5 L6.5 14.5 H3 Z" fill="{c}"/>'
                          '<path d="M14 12 H21" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "Volume.Mute": '<path d="M3 9.5 H6.5 L11 5.5 V18.5 L6.5 14.5 H3 Z" fill="{c}"/>'
                   '<path d="M14.5 9 L20.5 15 M20.5 9 L14.5 15" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>',
    "Video.Play": '<path d="M8 5.5 L19 12 L8 18.5 Z" fill="{c}"/>',
    "Video.Pause": '<rect x="6.5" y="5.5" width="4" height="13" rx="1" fill="{c}"/>'
                   '<rect x="13.5" y="5.5" width="4" height="13" rx="1" fill="{c}"/>',
    "Video.Record": '<circle cx="12" cy="12" r="6.5" fill="{c}"/>',
    "Song.Previous": '<path d="M18 6 L10 12 L18 18 Z" fill="{c}"/><rect x="6" y="6" width="2.5" height="12" fill="{c}"/>',
    "Song.Speed": '<path d="M4 6 L12 12 L4 18 Z M12 6 L20 12 L12 18 Z" fill="{c}"/>',
    "Song.Next": '<path d="M6 6 L14 12 L6 18 Z" fill="{c}"/><rect x="15.5" y="6" width="2.5" height="12" fill="{c}"/>',
}


def _media(shape, p, state):
    fill = {"Unchecked": p["panel2"], "Checked": p["accent"], "Disabled": p["panel"]}[state]
    colour = {"Unchecked": p["text"], "Checked": p["accent_text"], "Disabled": p["border"]}[state]
    symbol = shape.format(c=colour)
    return _svg(93, 93, f'<rect x="0.5" y="0.5" width="92" height="92" rx="14" fill="{fill}" stroke="{p["border"]}"/>'
                        f'<g transform="translate(26.5 26.5) scale(1.667)">{symbol}</g>')


def _key(p, state, w=30, h=30):
    fill = {"normal": p["panel2"], "checked": p["accent"], "disabled": p["panel"]}[state]
    return _svg(w, h, f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="5" fill="{fill}" stroke="{p["border"]}"/>')


def mousekeys_images(p, lang):
    """name -> SVG text for one skin folder."""
    out = {
        # Key buttons: filled when a button holds keys, plain while it waits for them.
        "bg.btn100.png": _svg(200, 36, f'<rect x="0.5" y="0.5" width="199" height="35" rx="8" fill="#1F7A66" stroke="{p["accent"]}"/>'),
        "bg.btn099.png": _svg(200, 36, f'<rect x="0.5" y="0.5" width="199" height="35" rx="8" fill="#E6EAEE" stroke="#C4CAD1"/>'),
        "bg.dialog999.png": _panel(398, 700, p["popup"], p["border"]),
        "bg.888.png": _panel(888, 600, p["panel"], p["border"]),
        "bg.18954.png": _panel(238, 272, p["popup"], p["border"]),
        "bg.18998.png": _panel(258, 197, p["popup"], p["border"]),
        "Refresh.png": _icon(SHAPES["refresh"], p["icon"], 22),
        "Refresh_hover.png": _icon(SHAPES["refresh"], p["accent"], 22),
        "Refresh_click.png": _icon(SHAPES["refresh"], p["sub"], 22),
        "btnMenu.Normal.png": _icon(SHAPES["menu"], p["icon"], 23),
        "btnMenu.Hover.png": _icon(SHAPES["menu"], p["accent"], 23),
        "btnMenu.Click.png": _icon(SHAPES["menu"], p["sub"], 23),
        "Macro.Add.png": _icon(SHAPES["add"], p["icon"], 30),
        "Macro.Add_hover.png": _icon(SHAPES["add"], p["accent"], 30),
        "Macro.Reset.png": _icon(SHAPES["reset"], p["icon"], 30),
        "Macro.Reset_hover.png": _icon(SHAPES["reset"], p["accent"], 30),
        "Macro.Delete.png": _icon(SHAPES["delete"], p["icon"], 20),
        "Macro.Delete_hover.png": _icon(SHAPES["delete"], "#FF4D4F", 20),
        "Key.Restore.png": _icon(SHAPES["reset"], p["icon"], 24),
        "Key.Restore_hover.png": _icon(SHAPES["reset"], p["accent"], 24),
        "Key.Restore_disabled.png": _icon(SHAPES["reset"], p["border"], 24),
        "Key.Normal.png": _key(p, "normal"),
        "Key.Checked.png": _key(p, "checked"),
        "Key.Disabled.png": _key(p, "disabled"),
        "Dialog.Close.png": _icon(SHAPES["close"], p["icon"], 30),
    }
    for name, shape in MEDIA.items():
        for state in ("Unchecked", "Checked", "Disabled"):
            out[f"{name}.{state}.png"] = _media(shape, p, state)
    return out
