"""Joins the per-window style sheets of a skin folder into its application-wide
sheet, so that Qt parses and polishes with one sheet instead of one per window.

A window's own sheet applies to the window and to everything inside it, and
beats the sheets of the windows around it.  In the joined sheet each rule of
the window named C is therefore written twice:

  - "#C S": S inside the window;
  - S with "#C" added to its last part: S on the window itself (only where a
    window can be what S names: no type, QWidget, QDialog or QMenu).

The extra id makes every window rule more specific than the rules of the
application sheet.  So that an inner window's rules beat those of the windows
around it, as its own sheet did, whatever their specificity, each window gets a
boost and its rules are raised by it: ":on" pseudo-states on
the scope part (Qt matches pseudo-states on the selected widget only, so they
count for specificity and never fail), "[objectName]" on the window itself.
"""
import re

# Types a window of the frame can be (the rest never match the window itself).
WINDOW_TYPES = {"", "*", "QWidget", "QDialog", "QMenu"}


def _strip_comments(text):
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


def _split_top(text, sep):
    """Splits at sep outside brackets, parentheses and quotes."""
    parts, depth, quote, cur = [], 0, None, []
    for ch in text:
        if quote:
            cur.append(ch)
            if ch == quote:
                quote = None
            continue
        if ch in "\"'":
            quote = ch
        elif ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        elif ch == sep and depth == 0:
            parts.append("".join(cur))
            cur = []
            continue
        cur.append(ch)
    parts.append("".join(cur))
    return parts


def _compounds(selector):
    """The selector's parts between descendant/child combinators, and the rest."""
    return [p for p in re.split(r"\s*>\s*|\s+", selector.strip()) if p]


def _first_id(compound):
    m = re.search(r"#([\w-]+)", compound)
    return m.group(1) if m else None


def _boost_last(compound, boost):
    """compound with `boost` "[objectName]" put in front of its pseudo-states."""
    m = re.match(r"^([^:]*)(.*)$", compound)
    return m.group(1) + "[objectName]" * boost + m.group(2)


def scope_selector(selector, name, boost=0):
    """The forms of one selector of window `name` in the joined sheet."""
    selector = " ".join(selector.split())
    parts = _compounds(selector)
    if not parts:
        return []
    forms = []
    last = parts[-1]
    head = selector[: len(selector) - len(last)]
    # inside the window
    if _first_id(parts[0]) != name:
        forms.append(f"#{name}{':on' * boost} {selector}")
    # the window itself
    m = re.match(r"^([A-Za-z_][\w-]*|\*)?(.*)$", last)
    typ, rest = m.group(1) or "", m.group(2)
    own_id = _first_id(rest)
    if own_id is None and typ in WINDOW_TYPES:
        forms.append(head + _boost_last(f"{typ}#{name}{rest}", boost))
    elif own_id == name:
        forms.append(head + _boost_last(last, boost))
    return forms


def specificity(selector):
    """Qt's specificity: 0x100 per id, 0x10 per pseudo-state or attribute, 1 per type."""
    spec = 0
    for part in _compounds(selector):
        spec += 0x100 * len(re.findall(r"#[\w-]+", part))
        spec += 0x10 * (len(re.findall(r"(?<!:):(?!:)[\w!-]+", part)) + part.count("["))
        spec += 1 if re.match(r"[A-Za-z_*]", part) else 0
    return spec


def _rules(text):
    for m in re.finditer(r"([^{}]+)\{([^{}]*)\}", _strip_comments(text)):
        yield [s for s in _split_top(m.group(1), ",") if s.strip()], " ".join(m.group(2).split())


def scope_sheet(text, name, boost=0):
    out = []
    for selectors_in, body in _rules(text):
        selectors = []
        for sel in selectors_in:
            selectors += scope_selector(sel, name, boost)
        if selectors:
            out.append(f"{', '.join(selectors)} {{ {body} }}")
    return out


# Windows that hold other windows beyond what their names tell ("formX" holds
# "formX_Part" and "formXFunctions..."); the main window holds every page and
# is the parent of every dialog.
HOLDS = {
    "formHomepageKestrovaneGearhold": ["formDashboard", "formSystemParameters"],
    "formDashboard": ["formCpuStatus", "formGpuStatus", "formMemoryStatus", "formDiskStatus",
                      "formNetworkStatus", "FormTyk44Product", "FormQlc31Product"],
    "formSystemParameters": ["formCpuStatus", "formGpuStatus", "formMemoryStatus", "formDiskStatus",
                             "formNetworkStatus"],
    "formTYK44": ["formDeviceConnectTip"],
    "formQLC31": ["formDeviceConnectTip"],
    "formTYK44Functions_Light": ["formTYK44_DeviceShow"],
    "formTYK44Functions_Performance": ["formTYK44_DeviceShow"],
    "formTYK44Functions_Setting": ["formTYK44_DeviceShow"],
    "formTYK44Functions_Temperature": ["formTYK44_DeviceShow"],
    "formTYK44Functions_Key": ["formTYK44_DeviceShow"],
    "formTYK44Functions_Macro_List": ["formTYK44_DeviceShow", "PageNavigator", "formListItemMacro"],
    "formTYK44Functions_Macro_Edit": ["PageNavigator", "formListItemMacroStep"],
    "formListItemMacro": ["menuMacro"],
    "formQLC31FunctionsStandIn": ["formQLC31_DeviceShow"],
    "formQLC31Functions_Screen": ["formQLC31_DeviceShow"],
    "formQLC31Functions_Setting": ["formQLC31_DeviceShow"],
    "dialogKeySelect": ["formKeySelect_BasicKey", "formKeySelect_FunctionKey", "formKeySelect_MacroKey"],
    "formKeySelect_MacroKey": ["PageNavigator", "formListItemMacroMini"],
    "dialogMsgBox": ["formOverlay"],
    "dialogInputBox": ["formOverlay"],
    "DialogProcessing": ["formOverlay"],
}


def parent_of(name, names):
    """The window that holds `name`, by the naming of the forms: "formX" holds
    "formX_Part" and "formXFunctions...", the longest such name wins."""
    best = None
    for p in names:
        if p == name or not name.startswith(p):
            continue
        rest = name[len(p):]
        if rest.startswith("_") or rest.startswith("Functions"):
            if best is None or len(p) > len(best):
                best = p
    return best


def holders(names):
    """Every window that can hold each window, directly or further out."""
    names = sorted(names)
    direct = {n: set() for n in names}
    for n in names:
        p = parent_of(n, names)
        if p is not None:
            direct[n].add(p)
        if n != "dialogMain" and "dialogMain" in direct:
            direct[n].add("dialogMain")
    for holder, held in HOLDS.items():
        for n in held:
            if n in direct and holder in direct:
                direct[n].add(holder)
    out = {}

    def of(n, seen=()):
        if n not in out:
            assert n not in seen, f"windows hold each other: {seen}"
            found = set(direct[n])
            for h in direct[n]:
                found |= of(h, seen + (n,))
            out[n] = found
        return out[n]

    for n in names:
        of(n)
    return out


def _props(body):
    return {p.split(":", 1)[0].strip() for p in body.split(";") if ":" in p}


def _may_meet(a, b):
    """Whether two selectors (as written) may select the same widget part:
    neither their ids, nor their types, nor their sub-controls differ."""
    la, lb = _compounds(a)[-1], _compounds(b)[-1]
    ia, ib = _first_id(la), _first_id(lb)
    if ia and ib and ia != ib:
        return False
    ta, tb = re.match(r"[A-Za-z_]\w*", la), re.match(r"[A-Za-z_]\w*", lb)
    if ta and tb and ta.group(0) != tb.group(0) and ta.group(0) != "QWidget" and tb.group(0) != "QWidget":
        return False
    sa, sb = re.search(r"::([\w-]+)", la), re.search(r"::([\w-]+)", lb)
    return (sa.group(1) if sa else None) == (sb.group(1) if sb else None)


def boosts(sheets):
    """How many steps of 0x10 each window's rules are raised so that each of
    them beats every rule of a window that holds it which sets one of the same
    properties on what may be the same widget."""
    held_by = holders(sheets)
    rules = {}
    for name, text in sheets.items():
        rules[name] = [(s, specificity(f), _props(body)) for sels, body in _rules(text) for s in sels
                       for f in scope_selector(s, name)]
    out = {}

    def of(n):
        if n not in out:
            need = 0
            for h in held_by[n]:
                bh = of(h)
                for sh, ph, prh in rules[h]:
                    for sn, pn, prn in rules[n]:
                        if prh & prn and _may_meet(sh, sn):
                            need = max(need, (ph + 0x10 * bh - pn) // 0x10 + 1)
            out[n] = need
        return out[n]

    for n in sheets:
        of(n)
    return out


# Separates the application's own rules from the windows' rules.
WINDOWS_MARK = "/* windows */"


def join(global_text, sheets):
    """global_text: the application sheet; sheets: {window name: its sheet}."""
    boost = boosts(sheets)
    lines = [global_text.rstrip("\n"), "", WINDOWS_MARK]
    for name in sorted(sheets, key=lambda n: (boost[n], n)):
        lines.append(f"/* {name} */")
        lines += scope_sheet(sheets[name], name, boost[name])
    return "\n".join(lines) + "\n"
