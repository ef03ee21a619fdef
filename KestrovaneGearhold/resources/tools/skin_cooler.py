"""Images of the cooler pages, drawn in a skin's palette (used by make_skins.py).

cooler_images(p, lang, svg, icon, panel) -> {file name: SVG text}; the helpers
are make_skins.py's own, so the shapes match the rest of the skin.
"""


def _cooler_body(p, cx, cy, scale):
    """The QLC31 laptop cooler seen from above at an angle: a slim deck with two
    fan rings, a small LCD strip and the accent light edge."""
    s = scale
    return (
        f'<g transform="translate({cx},{cy}) scale({s})">'
        f'<ellipse cx="0" cy="118" rx="170" ry="14" fill="{p["shadow"]}" opacity="0.35"/>'
        f'<path d="M-160 20 L-120 -90 H120 L160 20 L150 100 H-150 Z" fill="{p["panel2"]}" stroke="{p["border"]}" stroke-width="2"/>'
        f'<path d="M-150 100 L-146 112 H146 L150 100" fill="{p["panel"]}" stroke="{p["border"]}" stroke-width="2"/>'
        f'<path d="M-146 112 H146" stroke="{p["accent"]}" stroke-width="3" stroke-linecap="round"/>'
        f'<circle cx="-62" cy="10" r="52" fill="{p["bg"]}" stroke="{p["border"]}" stroke-width="2"/>'
        f'<circle cx="62" cy="10" r="52" fill="{p["bg"]}" stroke="{p["border"]}" stroke-width="2"/>'
        + "".join(
            f'<path d="M{x} 10 m0 -8 C{x - 14} -24 {x + 6} -40 {x + 20} -30 M{x} 10 m7 4 C{x + 34} 14 {x + 36} 34 {x + 20} 40 '
            f'M{x} 10 m-7 4 C{x - 28} 34 {x - 44} 24 {x - 40} 8" fill="none" stroke="{p["sub"]}" stroke-width="3" stroke-linecap="round"/>'
            f'<circle cx="{x}" cy="10" r="9" fill="{p["accent"]}"/>'
            for x in (-62, 62))
        + f'<rect x="-40" y="-78" width="80" height="18" rx="3" fill="{p["bg"]}" stroke="{p["accent"]}" stroke-width="1.5"/>'
        f'<path d="M-32 -69 H-12 M-6 -69 H14 M20 -69 H32" stroke="{p["accent"]}" stroke-width="3" stroke-linecap="round"/>'
        '</g>')


def cooler_images(p, lang, svg, icon, panel):
    out = {}
    # Device card background (493 x 576): the cooler on a panel.
    out["bgDeviceShowQLC31.Normal.png"] = svg(493, 576,
        f'<rect x="0.5" y="0.5" width="492" height="575" rx="12" fill="{p["panel"]}" stroke="{p["border"]}"/>'
        + _cooler_body(p, 246, 270, 1.2))
    # Home page product picture (315 x 135).
    out["img.qlc31.product.png"] = svg(315, 135, _cooler_body(p, 157, 66, 0.5))
    out["btn.discon.png"] = svg(20, 20,
        '<path d="M7 13 L4.5 15.5 A2.5 2.5 0 0 1 1 12 L5 8 A2.5 2.5 0 0 1 8.5 8 M13 7 L15.5 4.5 A2.5 2.5 0 0 1 19 8 '
        'L15 12 A2.5 2.5 0 0 1 11.5 12 M3 3 L17 17" fill="none" stroke="#E46565" stroke-width="1.8" stroke-linecap="round"/>',
        "0 0 20 20")
    out["icon_info.png"] = svg(20, 20,
        f'<circle cx="10" cy="10" r="8.5" fill="none" stroke="{p["sub"]}" stroke-width="1.5"/>'
        f'<rect x="9.1" y="8.5" width="1.8" height="6" rx="0.8" fill="{p["sub"]}"/><circle cx="10" cy="5.8" r="1.2" fill="{p["sub"]}"/>')
    out["icon.lowpower.png"] = svg(16, 16,
        '<path d="M8 1 L15.5 14.5 H0.5 Z" fill="#FFB020"/>'
        '<rect x="7.1" y="5" width="1.8" height="5.5" rx="0.8" fill="#FFFFFF"/><circle cx="8" cy="12.4" r="1" fill="#FFFFFF"/>')
    out["icon.temperature.png"] = svg(10, 10, f'<circle cx="5" cy="5" r="4" fill="{p["accent"]}"/>')
    out["icon.currentrpm.png"] = svg(10, 10, '<circle cx="5" cy="5" r="4" fill="#FFFFFF" stroke="#8E8E8E"/>')
    out["btn.deviceinfo.png"] = icon("cooler", p["sub"], 36)
    out["btn.deviceinfo.checked.png"] = icon("cooler", p["accent"], 36)
    out["bg.ProgressBar.png"] = panel(400, 148, p)
    return out
