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

Qt weighs a rule by its specificity times 0x100 plus its place in the sheet.
Windows are written after every window that can hold them, so a window's rule
only has to reach the specificity of the rules it must beat; where it falls
short it is raised by ":on" pseudo-states on the scope part (Qt matches
pseudo-states on the selected widget only, so they count for specificity and
never fail), or "[objectName]" on the window itself.  A rule must beat only
the rules of the application sheet and of the windows that can hold it that
can set the same property (or one of its group, such as border and
border-color) of the same widget: a widget of one type, id, subcontrol and
state.  Inside one window the rules decide between themselves as they did in
the window's own sheet, each raised as far as the rules it beats there.

Which window can hold which follows the naming of the forms, the HOLDS table
for the rest, and the rule that a dialog may open over any page and a message
box over any page or dialog.  A pair missing there draws wrong wherever the
two windows' rules meet: scripts/compare-skin-looks.sh finds it.

The program parses the joined sheet at every start, so it is written without
comments (but the mark before the windows' rules) and blanks Qt skips, and
window rules that set the same declarations share one rule wherever that
changes no decision between two rules (see merge_equal_bodies).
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
    """The forms of one selector of window `name` in the joined sheet, each
    raised by `boost` (one number for all, or one per form)."""
    selector = " ".join(selector.split())
    parts = _compounds(selector)
    if not parts:
        return []
    forms = []
    last = parts[-1]
    head = selector[: len(selector) - len(last)]

    def step():
        return boost[len(forms)] if isinstance(boost, (list, tuple)) else boost

    # inside the window
    if _first_id(parts[0]) != name:
        forms.append(f"#{name}{':on' * step()} {selector}")
    elif len(parts) > 1:
        # Already scoped.
        m = re.match(r"^([^:]*)(.*)$", parts[0])
        forms.append(m.group(1) + ":on" * step() + m.group(2) + selector[len(parts[0]) :])
        return forms
    # the window itself
    m = re.match(r"^([A-Za-z_][\w-]*|\*)?(.*)$", last)
    typ, rest = m.group(1) or "", m.group(2)
    own_id = _first_id(rest)
    if own_id is None and typ in WINDOW_TYPES:
        forms.append(head + _boost_last(f"{typ}#{name}{rest}", step()))
    elif own_id == name:
        # The window by its id already.
        forms.append(head + _boost_last(last, step()))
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


# Qt adds a rule's place in its sheet to its weight; a pseudo-state is worth
# 0x1000, a type 0x100. Rules of one window stay together and in their order,
# so two of them stand fewer places apart than a type is worth.
MAX_RULES = 0x1000
MAX_WINDOW_RULES = 0x100

# What one selector can select, seen from its last part: a widget of a type,
# by id, in pseudo-states, with attributes, or one of its subcontrols.
_BASES = {
    "QFrame": "QWidget", "QLabel": "QFrame", "QToolTip": "QLabel", "QAbstractScrollArea": "QFrame",
    "QAbstractItemView": "QAbstractScrollArea", "QListView": "QAbstractItemView",
    "QAbstractButton": "QWidget", "QPushButton": "QAbstractButton", "QRadioButton": "QAbstractButton",
    "QCheckBox": "QAbstractButton", "QToolButton": "QAbstractButton",
    "QAbstractSlider": "QWidget", "QSlider": "QAbstractSlider", "QScrollBar": "QAbstractSlider",
    "QComboBox": "QWidget", "QMenu": "QWidget", "QLineEdit": "QWidget", "QProgressBar": "QWidget",
    "QDialog": "QWidget",
}
# Pseudo-states no widget is in at once.
_EXCLUSIVE = [{"checked", "unchecked"}, {"horizontal", "vertical"}, {"on", "off"}, {"enabled", "disabled"}]


def _type_chain(typ):
    chain = []
    while typ:
        chain.append(typ)
        typ = _BASES.get(typ)
    return chain


class _Target:
    def __init__(self, selector):
        last = _compounds(selector)[-1]
        m = re.match(r"^([A-Za-z_][\w-]*|\*)?(.*)$", last)
        self.type = m.group(1) if m.group(1) not in (None, "*") else ""
        rest = m.group(2)
        self.ids = set(re.findall(r"#([\w-]+)", rest))
        self.sub = (re.findall(r"::([\w-]+)", rest) or [""])[0]
        self.attrs = dict(re.findall(r"\[([\w-]+)\s*=\s*[\"']?([^\"'\]]*)[\"']?\]", rest))
        self.states = set(re.findall(r"(?<!:):(!?[\w-]+)", re.sub(r"\[[^]]*\]", "", rest)))

    def meets(self, other):
        """Whether one widget (or subcontrol) can be selected by both."""
        if self.sub != other.sub or (self.ids and other.ids and self.ids != other.ids):
            return False
        if self.type and other.type and self.type in _BASES and other.type in _BASES:
            if self.type not in _type_chain(other.type) and other.type not in _type_chain(self.type):
                return False
        if any(k in other.attrs and other.attrs[k] != v for k, v in self.attrs.items()):
            return False
        for s in self.states:
            if ("!" + s if not s.startswith("!") else s[1:]) in other.states:
                return False
            if any(s in e and (other.states & e) - {s} for e in _EXCLUSIVE):
                return False
        return True


def _families(body):
    """The groups of properties a rule sets; a later rule of a group may
    override an earlier one (a shorthand its parts)."""
    out = set()
    for decl in body.split(";"):
        prop = decl.split(":", 1)[0].strip().lower()
        if not prop:
            continue
        if prop.startswith("qproperty-") or prop.startswith("-"):
            out.add(prop)
            continue
        head = prop.split("-")[0]
        if head in ("min", "max", "width", "height"):
            head = "size"
        elif head in ("left", "right", "top", "bottom", "position"):
            head = "position"
        out.add(head)
    return out


class _Form:
    """One selector of the joined sheet as it is written before raising."""
    def __init__(self, window, rule, index, source, text, body):
        self.window, self.rule, self.index, self.source = window, rule, index, source
        self.spec = specificity(text)
        self.own_spec = specificity(source)  # in the window's own sheet
        self.target = _Target(text)
        self.families = _families(body)
        self.boost = 0

    def yields_to(self, other):
        """Whether both can set a property of one widget."""
        return bool(self.families & other.families) and self.target.meets(other.target)


def _window_forms(name, text):
    forms = []
    for rule, (selectors, body) in enumerate(_rules(text)):
        for source in selectors:
            for index, form in enumerate(scope_selector(source, name)):
                forms.append(_Form(name, rule, index, " ".join(source.split()), form, body))
    return forms


def _raise(forms, earlier, within):
    """Raises `forms` (one window's, by the fewest pseudo-states) so that each
    beats every rule of `earlier` (written before it) that can set the same
    property of the same widget, and the window's rules decide between
    themselves as in the window's own sheet (`within`: each form's rivals)."""
    for b in sorted(forms, key=lambda f: (f.own_spec, f.rule)):
        need = 0
        for a in earlier:
            if a.yields_to(b):
                need = max(need, a.spec + 0x10 * a.boost - b.spec)
        for a in within[b]:
            # a lost to b in the window's own sheet
            if a.rule != b.rule and (a.own_spec, a.rule) < (b.own_spec, b.rule) and a.yields_to(b):
                gap = a.spec + 0x10 * a.boost - b.spec + (1 if a.rule > b.rule else 0)
                need = max(need, gap)
        b.boost = max(0, -(-need // 0x10))


# Separates the application's own rules from the windows' rules.
WINDOWS_MARK = "/* windows */"


def join(global_text, sheets):
    """global_text: the application sheet; sheets: {window name: its sheet}."""
    held_by = holders(sheets)
    app = []
    for rule, (selectors, body) in enumerate(_rules(global_text)):
        for s in selectors:
            f = _Form("", rule, 0, s, s, body)
            app.append(f)
    forms = {n: _window_forms(n, t) for n, t in sheets.items()}
    # Holders before what they hold: every rule that must be beaten comes first.
    order = sorted(sheets, key=lambda n: (len(held_by[n]), n))
    for name in order:
        earlier = app + [f for h in held_by[name] for f in forms[h]]
        within = {b: forms[name] for b in forms[name]}
        _raise(forms[name], earlier, within)

    app_rules = list(_rules(global_text))
    count = len(app_rules)
    window_rules, windows = [], []
    top = 0
    for name in order:
        raised = {}
        for f in forms[name]:
            raised.setdefault((f.rule, f.source), []).append(f.boost)
            top = max(top, f.spec + 0x10 * f.boost)
        rules = []
        for rule, (selectors, body) in enumerate(_rules(sheets[name])):
            written = []
            for s in selectors:
                key = (rule, " ".join(s.split()))
                if key in raised:
                    written += scope_selector(s, name, raised[key])
            if written:
                rules.append((written, body))
                windows.append(name)
        assert len(rules) < MAX_WINDOW_RULES, f"{name}: {len(rules)} rules outgrow a type's weight"
        window_rules += rules
        count += len(rules)
    assert count < MAX_RULES, f"{count} rules outgrow the margin of the boosts"
    # Qt weighs an application rule below any widget's own sheet only while
    # its specificity stays under 0x2000 (a window that still sets a sheet of
    # its own, such as a key button, must keep winning).
    assert top * 0x100 + count < 0x200000, f"specificity {top:#x} reaches the widgets' own sheets"
    window_rules = merge_equal_bodies(app_rules, window_rules, windows, held_by)
    lines = [_compact(s, b) for s, b in app_rules] + [WINDOWS_MARK] + [_compact(s, b) for s, b in window_rules]
    return "\n".join(lines) + "\n"


def _compact(selectors, body):
    """One rule as Qt reads it, without the blanks it skips anyway."""
    sels = [re.sub(r"\s*>\s*", ">", " ".join(s.split())) for s in selectors]
    decls = [re.sub(r"^\s*([\w-]+)\s*:\s*", r"\1:", d).strip() for d in _split_top(body, ";") if d.strip()]
    return ",".join(sels) + "{" + ";".join(decls) + "}"


class _Placed:
    """One selector of the joined sheet where it stands: Qt weighs it by its
    specificity times 0x100 plus the place of its rule in the sheet."""
    def __init__(self, text, body):
        self.spec = specificity(text)
        self.target = _Target(text)
        self.families = _families(body)
        self.body = body

    def rivals(self, other):
        """Whether the two can set one property of one widget with different values."""
        return self.body != other.body and bool(self.families & other.families) and self.target.meets(other.target)


def _weights(app_rules, window_rules, into):
    """Each window rule's selectors' weights once rule i joined rule into[i]."""
    places, order = {}, len(app_rules)
    for i, _ in enumerate(window_rules):
        if into[i] == i:
            places[i] = order
            order += 1
    return [places[into[i]] for i in range(len(window_rules))]


def merge_equal_bodies(app_rules, window_rules, windows, held_by):
    """The window rules with those that set the same declarations written as
    one rule, at the place of the first. The weight of a rule counts its place
    in the sheet, so a merge is kept only where every pair of selectors that
    can set one property of one widget with different values (the windows they
    belong to alike or one holding the other) still decides as before."""
    rules = app_rules + window_rules
    n_app = len(app_rules)
    scope = [None] * n_app + windows
    flat = [(r, s, _Placed(s, body)) for r, (sels, body) in enumerate(rules) for s in sels]
    rule_of = [r for r, _, _ in flat]
    spec = [p.spec for _, _, p in flat]

    def nested(a, b):
        """Whether one widget can be in (or be) both windows (None: anywhere)."""
        return a is None or b is None or a == b or a in held_by[b] or b in held_by[a]

    pairs = [(i, j) for i, (ra, _, a) in enumerate(flat) for j in range(i + 1, len(flat))
             if ra != rule_of[j] and max(ra, rule_of[j]) >= n_app and nested(scope[ra], scope[rule_of[j]])
             and a.rivals(flat[j][2])]

    def side(i, j, places):
        """Which of two selectors wins with the rules at these places (0: a tie)."""
        x, y = spec[i] * 0x100 + places[rule_of[i]], spec[j] * 0x100 + places[rule_of[j]]
        return (x > y) - (x < y)

    now = list(range(len(rules)))

    def broken(into):
        """The window rules of the pairs that no longer decide as before."""
        w = list(range(n_app)) + _weights(app_rules, window_rules, into)
        bad = set()
        for i, j in pairs:
            if side(i, j, w) != side(i, j, now):
                bad |= {rule_of[k] - n_app for k in (i, j) if rule_of[k] >= n_app}
        return bad

    first = {}
    into = [first.setdefault(body, i) for i, (_, body) in enumerate(window_rules)]
    while True:
        bad = broken(into)
        if not bad:
            break
        undo = {i for i in range(len(into)) if into[i] != i and (i in bad or into[i] in bad)}
        if not undo:  # moved by merges elsewhere: keep the rules apart
            into = list(range(len(window_rules)))
            break
        for i in undo:
            into[i] = i
    merged = {}
    for i, (r, s, p) in enumerate(flat):
        if r >= n_app:
            merged.setdefault(into[r - n_app], (list(), p.body))[0].append(s)
    return [merged[i] for i in sorted(merged)]
