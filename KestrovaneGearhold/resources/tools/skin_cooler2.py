"""Images of the cooler's light, screen, scene and settings pages, drawn in a
skin's palette (see make_skins.py), and the ten official screensaver pictures,
which are the same in every skin."""

import math


def _svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'{body}</svg>\n')


def _dark(p):
    return p["bg"].upper() == "#15171A"


def _switch(p, on):
    track = p["accent"] if on else p["border"]
    knob_x = 29 if on else 11
    return _svg(40, 22, f'<rect x="0.5" y="0.5" width="39" height="21" rx="10.5" fill="{track}"/>'
                        f'<circle cx="{knob_x}" cy="11" r="8" fill="#FFFFFF"/>')


def _round_check(p, on):
    if on:
        return _svg(27, 27, f'<circle cx="13.5" cy="13.5" r="12.5" fill="{p["accent"]}"/>'
                            f'<path d="M8 14 L12 18 L19.5 9.5" fill="none" stroke="{p["accent_text"]}" '
                            f'stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>')
    return _svg(27, 27, f'<circle cx="13.5" cy="13.5" r="12" fill="none" stroke="{p["sub"]}" stroke-width="1.5"/>')


def _screen_mock(w, h, p, on):
    """The cooler's screen seen from the front: bezel and, when on, a dim glow."""
    face = "#05070A" if on else "#0B0D10"
    body = (f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="10" fill="#000000" stroke="{p["border"]}"/>'
            f'<rect x="8" y="8" width="{w - 16}" height="{h - 16}" rx="4" fill="{face}"/>')
    if not on:
        cx, cy = w / 2, h / 2
        body += (f'<circle cx="{cx}" cy="{cy}" r="16" fill="none" stroke="#3A3F46" stroke-width="3"/>'
                 f'<rect x="{cx - 2}" y="{cy - 22}" width="4" height="16" rx="2" fill="#3A3F46"/>')
    return _svg(w, h, body)


def _icon24(body, colour, size):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 24 24">'
            f'{body.format(c=colour)}</svg>\n')


EDIT = ('<path d="M4 20 L4.8 15.8 L15.5 5.1 A2 2 0 0 1 18.4 5.1 L18.9 5.6 A2 2 0 0 1 18.9 8.5 L8.2 19.2 Z" '
        'fill="none" stroke="{c}" stroke-width="1.7" stroke-linejoin="round"/>')
UPLOAD = ('<path d="M12 15 V4 M7 9 L12 4 L17 9" fill="none" stroke="{c}" stroke-width="1.8" stroke-linecap="round" '
          'stroke-linejoin="round"/><path d="M4 14 V19 H20 V14" fill="none" stroke="{c}" stroke-width="1.8" '
          'stroke-linecap="round" stroke-linejoin="round"/>')
STAR = ('<path d="M12 3 L14.6 8.6 L20.7 9.3 L16.2 13.4 L17.4 19.4 L12 16.4 L6.6 19.4 L7.8 13.4 L3.3 9.3 '
        'L9.4 8.6 Z" fill="none" stroke="{c}" stroke-width="1.6" stroke-linejoin="round"/>')
PLUS = '<path d="M12 5 V19 M5 12 H19" stroke="{c}" stroke-width="2" stroke-linecap="round"/>'
CLOSE = ('<circle cx="12" cy="12" r="11" fill="{c}"/><path d="M8 8 L16 16 M16 8 L8 16" stroke="#FFFFFF" '
         'stroke-width="2.2" stroke-linecap="round"/>')
SAVE = ('<path d="M5 4 H16 L20 8 V20 H4 V4 Z" fill="none" stroke="{c}" stroke-width="1.7" stroke-linejoin="round"/>'
        '<rect x="8" y="13" width="8" height="6" fill="none" stroke="{c}" stroke-width="1.5"/>'
        '<path d="M8 4 V8 H14 V4" fill="none" stroke="{c}" stroke-width="1.5"/>')
USB = ('<path d="M12 3 V17 M12 7 L8 10 V12 M12 10 L16 8 V10" fill="none" stroke="{c}" stroke-width="1.6" '
       'stroke-linecap="round" stroke-linejoin="round"/><circle cx="12" cy="19" r="2" fill="{c}"/>'
       '<rect x="14.5" y="5.5" width="3" height="3" fill="{c}"/><circle cx="8" cy="13.5" r="1.6" fill="{c}"/>')


def cooler2_images(p, lang):
    out = {}
    out["btn.save.png"] = _icon24(SAVE, p["accent_text"], 16)
    out["btn.save.disable.png"] = _icon24(SAVE, p["sub"], 16)
    out["switch.on.png"] = _switch(p, True)
    out["switch.off.png"] = _switch(p, False)
    out["switch.on.disabled.png"] = _switch(dict(p, accent=p["sub"]), True)
    out["check.round.on.png"] = _round_check(p, True)
    out["check.round.off.png"] = _round_check(p, False)
    out["redDot.png"] = _svg(10, 10, '<circle cx="5" cy="5" r="4.5" fill="#FF4D4F"/>')
    out["btn.qlc31.edit.png"] = _icon24(EDIT, p["icon"], 20)
    out["btn.qlc31.edit.hover.png"] = _icon24(EDIT, p["accent"], 20)
    out["btn.qlc31.official.png"] = _icon24(STAR, p["icon"], 20)
    out["btn.qlc31.official.hover.png"] = _icon24(STAR, p["accent"], 20)
    out["btn.qlc31.upload.png"] = _icon24(UPLOAD, p["icon"], 20)
    out["btn.qlc31.upload.hover.png"] = _icon24(UPLOAD, p["accent"], 20)
    out["btn.qlc31.disabled.png"] = _icon24(EDIT, p["border"], 20)
    out["btn.process.add.png"] = _icon24(PLUS, p["accent_text"], 28)
    out["btn.process.close.png"] = _icon24(CLOSE, "#FF4D4F", 16)
    out["icon.qlc31.usb.png"] = _icon24(USB, "#FFFFFF", 16)
    out["bg.QLC31.ScreenBox.png"] = _screen_mock(428, 142, p, True)
    if _dark(p):
        # The switched-off screen is drawn for the dark skins only.
        out["bg.QLC31.Screen.Off.png"] = _screen_mock(291, 97, p, False)
    return out


# ---------------------------------------------------------------- official pictures
_SCENES = [
    # (sky top, sky bottom, hills, sun, kind)
    ("#0B1D3A", "#3A6EA5", "#14324F", "#FFD27A", "dunes"),
    ("#FF7E5F", "#FEB47B", "#5B2C6F", "#FFF3B0", "mountains"),
    ("#0F2027", "#2C5364", "#0B3D2E", "#E0F7FA", "waves"),
    ("#141E30", "#243B55", "#0E1A2B", "#FFFFFF", "stars"),
    ("#00C6A7", "#1E4D92", "#0B2447", "#F6F7D7", "rings"),
    ("#DA4453", "#89216B", "#2B0F3A", "#FFE29A", "mountains"),
    ("#56AB2F", "#A8E063", "#2F5D1E", "#FFF9C4", "dunes"),
    ("#232526", "#414345", "#111111", "#00DDAA", "grid"),
    ("#8E2DE2", "#4A00E0", "#1C0B4B", "#FDE68A", "waves"),
    ("#F7971E", "#FFD200", "#7A3E00", "#FFFFFF", "rings"),
]


def _official(i):
    top, bottom, hills, sun, kind = _SCENES[i]
    w, h = 428, 142
    body = (f'<defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{top}"/>'
            f'<stop offset="1" stop-color="{bottom}"/></linearGradient></defs>'
            f'<rect width="{w}" height="{h}" rx="14" fill="url(#s)"/>')
    if kind == "stars":
        for k in range(60):
            x = (k * 97 + 31) % w
            y = (k * 53 + 11) % 100
            r = 0.6 + (k % 3) * 0.5
            body += f'<circle cx="{x}" cy="{y}" r="{r:.1f}" fill="{sun}" fill-opacity="{0.4 + (k % 5) * 0.12:.2f}"/>'
        body += f'<circle cx="340" cy="40" r="18" fill="{sun}"/><circle cx="332" cy="35" r="16" fill="{top}"/>'
    elif kind == "grid":
        for x in range(0, w + 1, 24):
            body += f'<path d="M{w / 2} 70 L{x * 2 - w / 2} {h}" stroke="{sun}" stroke-opacity="0.5"/>'
        for k, y in enumerate((74, 80, 90, 104, 122, 141)):
            body += f'<path d="M0 {y} H{w}" stroke="{sun}" stroke-opacity="{0.25 + k * 0.1:.2f}"/>'
        body += f'<circle cx="{w / 2}" cy="64" r="26" fill="{sun}" fill-opacity="0.85"/>'
    elif kind == "rings":
        for k in range(6):
            body += (f'<circle cx="{110 + k * 45}" cy="{71 + 10 * math.sin(k)}" r="{22 + k * 6}" fill="none" '
                     f'stroke="{sun}" stroke-width="3" stroke-opacity="{0.9 - k * 0.12:.2f}"/>')
    else:
        body += f'<circle cx="{90 + i * 25}" cy="48" r="20" fill="{sun}" fill-opacity="0.9"/>'
    if kind == "mountains":
        body += (f'<path d="M0 142 L0 100 L60 60 L110 95 L170 45 L240 100 L300 70 L360 105 L428 75 L428 142 Z" '
                 f'fill="{hills}"/>')
    elif kind in ("dunes", "stars"):
        body += (f'<path d="M0 142 V108 C80 80 150 120 220 100 C290 80 350 110 428 92 V142 Z" fill="{hills}" '
                 f'fill-opacity="0.85"/><path d="M0 142 V124 C100 108 200 135 300 118 C360 108 400 120 428 114 '
                 f'V142 Z" fill="{hills}"/>')
    elif kind == "waves":
        for k in range(4):
            y = 90 + k * 13
            body += (f'<path d="M0 {y} Q53 {y - 12} 107 {y} T214 {y} T321 {y} T428 {y} V142 H0 Z" '
                     f'fill="{hills}" fill-opacity="{0.45 + k * 0.15:.2f}"/>')
    # A translucent vignette: the pictures carry an alpha channel.
    body += (f'<rect x="0" y="0" width="{w}" height="{h}" rx="14" fill="none" stroke="#000000" '
             f'stroke-opacity="0.35" stroke-width="6"/>')
    return _svg(w, h, body)


def shared_images():
    """Folders outside the skins: folder name -> {file name: svg}."""
    return {"qlc31_screen_bg": {f"bg.qlc31.screen.StaticImg{i + 1}.png": _official(i) for i in range(10)}}


# ---------------------------------------------------------------- scene animation (GIF)
def _hex_rgb(colour):
    colour = colour.lstrip("#")
    return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))


def _lzw_fixed(indices, min_size=3):
    """GIF image data with a clear code before every six pixels, so that the
    code width never grows (plain, larger than real LZW, and always valid)."""
    clear, eoi, width = 1 << min_size, (1 << min_size) + 1, min_size + 1
    codes = []
    for i in range(0, len(indices), 6):
        codes.append(clear)
        codes.extend(indices[i:i + 6])
    codes.append(eoi)
    out, acc, bits = bytearray(), 0, 0
    for code in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks.append(len(chunk))
        blocks.extend(chunk)
    blocks.append(0)
    return bytes(blocks)


def scene_animation(p):
    """A short one-time animation shown when a scene takes over: a panel whose
    fan turns and whose bar fills, in the skin's colours."""
    w, h, frames = 220, 64, 12
    palette = [(0, 0, 0), _hex_rgb(p["popup"]), _hex_rgb(p["border"]), _hex_rgb(p["accent"]),
               _hex_rgb(p["text"]), _hex_rgb(p["sub"]), (0, 0, 0), (0, 0, 0)]
    head = bytearray(b"GIF89a")
    head += bytes([w & 0xFF, w >> 8, h & 0xFF, h >> 8, 0xF2, 0, 0])  # global table of 8 colours
    for colour in palette:
        head += bytes(colour)
    radius, cx, cy = 12, 36, 32
    for f in range(frames):
        angle = f * (2 * math.pi / 3) / frames
        fill = int((w - 86) * (f + 1) / frames)
        pixels = []
        for y in range(h):
            for x in range(w):
                # Rounded panel with a one-pixel border; index 0 is transparent.
                dx = max(radius - x, x - (w - 1 - radius), 0)
                dy = max(radius - y, y - (h - 1 - radius), 0)
                d = math.hypot(dx, dy)
                if d > radius:
                    pixels.append(0)
                    continue
                colour = 2 if d > radius - 1 or x in (0, w - 1) or y in (0, h - 1) else 1
                rx, ry = x - cx, y - cy
                r = math.hypot(rx, ry)
                if r <= 20:
                    colour = 5 if r > 18.5 else colour
                    a = (math.atan2(ry, rx) - angle) % (2 * math.pi / 3)
                    if 4 < r < 17 and a < 0.9:
                        colour = 3
                    if r <= 4:
                        colour = 4
                if 64 <= x < w - 22 and 28 <= y < 36:
                    colour = 3 if x - 64 < fill else 2
                pixels.append(colour)
        head += bytes([0x21, 0xF9, 4, 0x09, 8, 0, 0, 0])  # delay 80 ms, restore to background, index 0 transparent
        head += bytes([0x2C, 0, 0, 0, 0, w & 0xFF, w >> 8, h & 0xFF, h >> 8, 0])
        head += _lzw_fixed(pixels)
    head += b"\x3B"
    return bytes(head)


def binary_images(p):
    """Files of a skin folder that are written as they are (not drawn as SVG)."""
    return {"Qlc31SceneMode.gif": scene_animation(p)}
