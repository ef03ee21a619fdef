"""Joins the per-window style sheets of a skin folder into its application-wide
sheet, so that Qt parses and polishes with one sheet instead of one per window.

A window's own sheet applies to the window and to everything inside it, and
each of its rules beats every rule of the application sheet and of the windows
around it, whatever their specificity.  In the joined sheet each rule of the
window named C is therefore written twice:

  - "#C S": S inside the window;
  - S with "#C" added to its last part: S on the window itself (only where a
    window can be what S names: no type, QWidget, QDialog or QMenu).

A selector that already starts at the window ("#C S") keeps its scope.

Qt weighs a rule by its specificity times 0x100 plus its place in the sheet,
so the windows' rules are raised: each window gets a boost, ":on" pseudo-states
on the scope part (Qt matches pseudo-states on the selected widget only, so
they count for specificity and never fail), "[objectName]" on the window
itself.  A window's least specific rule is raised above the most specific rule
of every window that can hold it by more than one pseudo-state, which also
outweighs any difference of place in the joined sheet.  Inside one window the
rules keep their specificities relative to each other and their order, so
they decide between themselves as they did.

Which window can hold which follows the naming of the forms, the HOLDS table
for the rest, and the rule that a dialog may open over any page and a message
box over any page or dialog.  A pair missing there draws wrong wherever the
two windows' rules meet: scripts/compare-skin-looks.sh finds it.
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


# An id weighs as much as this many pseudo-states or attributes.
ID_STEPS = 16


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
    elif len(parts) > 1:
        # Already scoped: raised like the others, the scope's id included.
        m = re.match(r"^([^:]*)(.*)$", parts[0])
        forms.append(m.group(1) + ":on" * (boost + ID_STEPS) + m.group(2) + selector[len(parts[0]) :])
        return forms
    # the window itself
    m = re.match(r"^([A-Za-z_][\w-]*|\*)?(.*)$", last)
    typ, rest = m.group(1) or "", m.group(2)
    own_id = _first_id(rest)
    if own_id is None and typ in WINDOW_TYPES:
        forms.append(head + _boost_last(f"{typ}#{name}{rest}", boost))
    elif own_id == name:
        # The window by its id already: raised like the others, the id included.
        forms.append(head + _boost_last(last, boost + ID_STEPS))
    return forms


def specificity(selector):
    """Qt's specificity: 0x100 per id, 0x10 per pseudo-state or attribute, 1 per type."""
    spec = 0
    for part in _compounds(selector):
        spec += 0x100 * len(re.findall(r"#[\w-]+", part))
        spec += 0x10 * (len(re.findall(r":{1,2}!?[\w-]+", part)) + part.count("["))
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
    "formTYK44Functions_Light_StandardMode": ["formTYK44Functions_Light_LightingMode_Edit"],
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


# Windows opened over whatever window asks for them: a dialog's parent may be
# any page or part of one (a macro step's key button opens the key dialog), a
# message box's any window, a dialog included.
BOXES = {"dialogMsgBox", "dialogInputBox", "dialogToast", "DialogProcessing", "DialogProgressBar"}


def _layer(name):
    if name in BOXES:
        return 2
    return 1 if name.lower().startswith("dialog") and name != "dialogMain" else 0


def _closure(direct):
    out = {}

    def of(n, seen=()):
        if n not in out:
            assert n not in seen, f"windows hold each other: {seen}"
            found = set(direct[n])
            for h in direct[n]:
                found |= of(h, seen + (n,))
            out[n] = found
        return out[n]

    for n in direct:
        of(n)
    return out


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
    # Dialogs over every page, message boxes over every page and dialog; a
    # part of a dialog or box opens nothing of the same layer.
    fixed = _closure(direct)
    for n in names:
        for m in names:
            if _layer(m) < _layer(n) and all(_layer(h) < _layer(n) for h in fixed[m]):
                direct[n].add(m)
    return _closure(direct)


# Qt adds a rule's place in its sheet to its weight; one pseudo-state is
# worth 0x1000, so a margin of one pseudo-state holds for sheets of fewer
# rules than that.
MAX_RULES = 0x1000


def _specs(text, name, boost=0):
    return [specificity(f) for sels, _ in _rules(text) for s in sels for f in scope_selector(s, name, boost)]


def boosts(sheets, global_text=""):
    """How many steps of 0x10 each window's rules are raised so that each of
    them beats every rule of the application sheet and of every window that
    can hold it by more than one pseudo-state."""
    held_by = holders(sheets)
    app_top = max((specificity(s) for sels, _ in _rules(global_text) for s in sels), default=0)
    low = {n: min(_specs(t, n), default=0) for n, t in sheets.items()}
    high = {n: max(_specs(t, n), default=0) for n, t in sheets.items()}
    out = {}

    def of(n):
        if n not in out:
            top = max([app_top] + [high[h] + 0x10 * of(h) for h in held_by[n]])
            out[n] = max(0, (top - low[n]) // 0x10 + 2)
        return out[n]

    for n in sheets:
        of(n)
    return out


# Separates the application's own rules from the windows' rules.
WINDOWS_MARK = "/* windows */"


def join(global_text, sheets):
    """global_text: the application sheet; sheets: {window name: its sheet}."""
    boost = boosts(sheets, global_text)
    lines = [global_text.rstrip("\n"), "", WINDOWS_MARK]
    count = sum(1 for _ in _rules(global_text))
    top = 0
    for name in sorted(sheets, key=lambda n: (boost[n], n)):
        lines.append(f"/* {name} */")
        rules = scope_sheet(sheets[name], name, boost[name])
        lines += rules
        count += len(rules)
        top = max([top] + _specs(sheets[name], name, boost[name]))
    # Qt weighs an application rule below any widget's own sheet only while
    # its specificity stays under 0x2000 (a window that still sets a sheet of
    # its own, such as a key button, must keep winning).
    assert count < MAX_RULES, f"{count} rules outgrow the margin of the boosts"
    assert top * 0x100 + count < 0x200000, f"specificity {top:#x} reaches the widgets' own sheets"
    return "\n".join(lines) + "\n"
