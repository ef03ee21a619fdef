// Walks every page and the dialogs of the real main window, against the
// simulated mouse and cooler, in both skins and both languages, and looks at
// every visible text: it must fit its widget, stand out from the pixels behind
// it, and in the Chinese interface be Chinese. A control that shows only a
// picture must say what it does in a tool tip of the interface's language.
// Run once at the default size and once at 125 % (QT_SCALE_FACTOR); and on
// small screens (KG_WALK_SCREEN, "1366x768" or "1280x720") at the scale the
// program chooses for them, where every control must lie on the screen and no
// control, label or panel may be cut by the window. Walked again after a skin
// and a language switch in the settings. Screens of every visited state are
// kept in the build folder for a look. Notices met on the way are answered as
// a person answers them, with Enter; a failure told in one stays until then,
// and speaks one language; a Chinese text of our own asks with "？".
#include "CSkinSwitcher.h"
#include "DevsimClient.h"
#include "DialogImageCrop.h"
#include "DllHostMetrics.h"
#include "DllPointerwireQT.h"
#include "Globals.h"
#include "GuiTestEnv.h"
#include "HomePages.h"
#include "KgResources.h"
#include "Qlc31CoolerSQLite.h"
#include "Qlc31CoolerWiring.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "Qlc31FunctionPages.h"
#include "Qlc31Replies.h"
#include "StartupSteps.h"
#include "SystemFixture.h"
#include "TYK44MacroInfo.h"
#include "TYK44MacroSQLite.h"
#include "ThreadGetSystemInfo.h"
#include "Tyk44MouseWiring.h"
#include "USBNetworkCenter.h"
#include "WebService.h"
#include "dialogAbout.h"
#include "dialogInputBox.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"
#include "dialogUpdateOnline.h"
#include "formQLC31.h"
#include "formQLC31Functions.h"
#include "formQLC31Functions_Cooling.h"
#include "formQLC31Functions_Light.h"
#include "formQLC31Functions_Scene.h"
#include "formQLC31Functions_Scene_Config.h"
#include "formSetting.h"
#include "formTYK44.h"
#include "formTYK44Functions_Macro.h"
#include "formTYK44Functions_Macro_Edit.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QXmlStreamReader>
#include <private/qobject_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <cmath>
#include <map>
#include <unistd.h>

namespace {

// The small screen of KG_WALK_SCREEN ("WIDTHxHEIGHT"); empty when not set.
QSize WalkScreen()
{
    const QStringList size = qEnvironmentVariable("KG_WALK_SCREEN").split('x');
    return size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
}

// On the small screen, the scale the program's start chooses for it, before
// the application object exists.
const bool g_walkScreenScale = [] {
    const QSize screen = WalkScreen();
    if (screen.isValid()) {
        qputenv("QT_SCALE_FACTOR", countWinScaleFor(screen.width(), screen.height()).toUtf8());
    }
    return true;
}();

// Texts that are allowed to be wider than their widget or to stay in Latin
// letters, each with the reason. Matched against the widget's object name or
// the class name of one of its parents.
struct structWalkExclusion {
    const char* name;
    const char* checks; // "width", "english" or "all"
    const char* reason;
};
const structWalkExclusion kExclusions[] = {
    { "formKeySelect_BasicKey", "english", "key caps carry the keys' own names (Esc, Tab, F1...)" },
    { "formSystemParameters", "english", "the machine's parts by their makers' names" },
    { "formNetworkStatus", "english", "network adapters by their system names" },
    { "comboBoxLanguage", "english", "each language is named in its own language" },
    { "labelCopyRightEngish", "english", "the maker's English copyright line under the Chinese one" },
    { "labelExportLogTitle", "english", "a two-language heading of the design (\"Log 日志\")" },
    { "label_4", "english", "a two-language heading of the design (\"App 版本\")" },
    { "formQLC31Functions_Scene_Process_Item", "all", "a program's own name, cut to the tile by design" },
    { "labelMacroName", "english", "the name the user gave the macro" },
};

bool Excluded(const QWidget* w, const char* check)
{
    for (const QWidget* p = w; p != nullptr; p = p->parentWidget()) {
        for (const auto& e : kExclusions) {
            if ((p->objectName() == e.name || QString(p->metaObject()->className()) == e.name)
                && (QString(e.checks) == "all" || QString(e.checks) == check)) {
                return true;
            }
        }
    }
    return false;
}

// Latin words that stay as they are in the Chinese interface: product names,
// units and hardware abbreviations.
const QRegularExpression kAllowedLatin(
    R"((?<![A-Za-z])(TYK44|QLC31|Kestrovane|Gearhold|RPM|Hz|DPI|ms|CPU|GPU|RGB|USB|LOD|MB|GB|KB)(?![A-Za-z]))",
    QRegularExpression::CaseInsensitiveOption);

// Names a person types or looks up as they stand: paths, file names and
// addresses ("KestrovaneGearhold.ini", "https://...", hyphens shown as
// non-breaking ones), an ini section ("[Default]") and a setting's key
// ("UpdateHost").
const QRegularExpression kTechnicalNames(
    R"((?:[A-Za-z0-9_~\x{2011}-]*(?:[./:]+[A-Za-z0-9_~\x{2011}-]*)+)|\[[A-Za-z]+\]|(?<![A-Za-z])[A-Z][a-z]+(?:[A-Z][a-z]+)+(?![A-Za-z]))");

bool HasChinese(const QString& text)
{
    return text.contains(QRegularExpression("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
}

// Texts the product's design gives in these words, an ASCII "?" included.
const char* const kDesignTextsWithAsciiQuestionMark[] = { "有新固件(" };

// A Chinese text of our own that asks with an ASCII "?" instead of "？".
bool AsciiQuestionInChinese(const QString& text)
{
    if (!HasChinese(text) || !text.contains('?')) {
        return false;
    }
    for (const char* design : kDesignTextsWithAsciiQuestionMark) {
        if (text.contains(QString::fromUtf8(design))) {
            return false;
        }
    }
    return true;
}

// A message box or a toast: a notice, which speaks one language throughout.
bool IsNotice(const QWidget* window)
{
    return qobject_cast<const dialogMsgBox*>(window) != nullptr || qobject_cast<const dialogToast*>(window) != nullptr;
}

bool IsEnglishInChinese(QString text)
{
    text.remove(kTechnicalNames);
    text.remove(kAllowedLatin);
    // A single letter names a scene or a key (A, B...); two letters in a row are a word.
    return text.contains(QRegularExpression("[A-Za-z]{2,}"));
}

double Luminance(QRgb c)
{
    const auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double ContrastRatio(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString Plain(const QLabel* label)
{
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
        QTextDocument doc;
        doc.setHtml(label->text());
        return doc.toPlainText();
    }
    return label->text();
}

// A label that acts as a button: it shows no text and another object watches
// its events (a click on it does something).
bool LabelAsButton(QLabel* label)
{
    if (!Plain(label).trimmed().isEmpty()) {
        return false;
    }
    const QObjectPrivate* d = QObjectPrivate::get(label);
    if (d->extraData == nullptr) {
        return false;
    }
    for (const QPointer<QObject>& filter : d->extraData->eventFilters) {
        if (!filter.isNull() && filter.data() != label) {
            return true;
        }
    }
    return false;
}

QString ButtonText(const QAbstractButton* b)
{
    QString t = b->text();
    return t.replace("&&", "\x01").remove('&').replace("\x01", "&");
}

// A button that shows only a picture. A check box without text is a switch
// beside the label that names it; a radio button without text is a choice
// named by the row it stands in (a colour, the side menu's pictures that
// carry their words), unless it is the one picture among named tabs (a
// device's information tab).
bool IconOnly(const QAbstractButton* b)
{
    if (!ButtonText(b).trimmed().isEmpty() || qobject_cast<const QCheckBox*>(b) != nullptr) {
        return false;
    }
    if (qobject_cast<const QRadioButton*>(b) == nullptr) {
        return true;
    }
    for (const QObject* sibling : b->parent()->children()) {
        const auto* other = qobject_cast<const QRadioButton*>(sibling);
        if (other != nullptr && other != b && other->isVisible() && !ButtonText(other).trimmed().isEmpty()) {
            return true;
        }
    }
    return false;
}

int LineWidth(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split('\n')) {
        widest = std::max(widest, fm.horizontalAdvance(line));
    }
    return widest;
}

// The colour most pixels of `r` in `image` have.
QRgb MostCommon(const QImage& image, QRect r)
{
    QHash<QRgb, int> counts;
    r &= image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            ++counts[line[x]];
        }
    }
    QRgb most = 0;
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    }
    return most;
}

// The push buttons of a box a person sees.
QList<QPushButton*> ShownButtons(QWidget* box)
{
    QList<QPushButton*> shown;
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (b->isVisible() && !ButtonText(b).trimmed().isEmpty()) {
            shown << b;
        }
    }
    return shown;
}

// The button of a box that stands out from the others: its fill (the most
// common colour inside its edges) is clearly further from the box's own (the
// most common colour of the whole box) than any other button's. Null when
// none does.
QPushButton* StandingOut(QWidget* box)
{
    const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = image.width() / double(std::max(1, box->width()));
    const QRgb ground = MostCommon(image, image.rect());
    QPushButton* best = nullptr;
    double first = 0;
    double second = 0;
    for (QPushButton* b : ShownButtons(box)) {
        const QRect r(b->mapTo(box, QPoint(0, 0)), b->size());
        const QRect pixels(int(r.x() * scale), int(r.y() * scale), int(r.width() * scale), int(r.height() * scale));
        const double ratio = ContrastRatio(MostCommon(image, pixels.adjusted(3, 3, -3, -3)), ground);
        if (ratio > first) {
            second = first;
            first = ratio;
            best = b;
        } else {
            second = std::max(second, ratio);
        }
    }
    return first > second + 0.25 ? best : nullptr;
}

class Walker {
public:
    explicit Walker(bool chinese)
        : m_chinese(chinese)
    {
    }

    // Controls must lie inside `screen` (empty: not checked).
    void SetScreen(QRect screen) { m_screen = screen; }

    // Checks every visible text in `root` (a window) and keeps the findings.
    void Check(QWidget* root, const QString& where)
    {
        QCoreApplication::processEvents();
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* w : all) {
            if (!w->isVisible() || w->visibleRegion().isEmpty()) {
                continue;
            }
            checkOnScreen(w, where);
            if (auto* label = qobject_cast<QLabel*>(w)) {
                if (LabelAsButton(label)) {
                    checkIconTip(label, where);
                }
                checkLabel(root, label, where);
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                if (IconOnly(button)) {
                    checkIconTip(button, where);
                }
                checkButton(root, button, where);
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                checkCombo(root, combo, where);
            } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
                checkView(view, where);
            }
        }
        QDir().mkpath(KG_WALK_SCREEN_DIR);
        QString file = where;
        file.replace(QRegularExpression("[^A-Za-z0-9_.-]+"), "_");
        root->grab().save(QString("%1/%2.png").arg(KG_WALK_SCREEN_DIR, file));
    }

    const std::map<std::string, std::string>& Findings() const { return m_findings; }

    // A finding of the test's own (a box that Enter did not answer, say).
    void Note(const QWidget* w, const char* kind, const QString& where, const QString& detail)
    {
        add(w, kind, where, detail);
    }

private:
    // A control the user cannot reach: (partly) beyond the screen's edge.
    // Labels (the battery's level and picture, say) and styled panels, whose
    // edges are drawn, must not be cut by the window either.
    void checkOnScreen(const QWidget* w, const QString& where)
    {
        const bool control = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w)
            || qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QLineEdit*>(w)
            || qobject_cast<const QAbstractItemView*>(w);
        const bool drawn = qobject_cast<const QLabel*>(w)
            || (w->testAttribute(Qt::WA_StyledBackground) && QString(w->metaObject()->className()) == "QWidget");
        if ((!control && !drawn) || m_screen.isEmpty()) {
            return;
        }
        // Cut by the window or a page too short for it (a list scrolls its rows).
        bool scrolled = false;
        for (const QWidget* p = w->parentWidget(); p != nullptr && !scrolled; p = p->parentWidget()) {
            scrolled = qobject_cast<const QAbstractScrollArea*>(p) != nullptr;
        }
        if (!control && scrolled) {
            return; // what a scroll area holds is brought into view by scrolling
        }
        if (!scrolled && w->visibleRegion().boundingRect() != w->rect()) {
            add(w, "cut off", where,
                QString("%1 of %2 shown").arg(w->visibleRegion().boundingRect().height()).arg(w->height()));
        }
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!m_screen.contains(r)) {
            add(w, "off screen", where,
                QString("%1,%2 %3x%4 outside %5x%6")
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height())
                    .arg(m_screen.width())
                    .arg(m_screen.height()));
        }
    }

    void add(const QWidget* w, const char* kind, const QString& where, const QString& detail)
    {
        const std::string key = kind + std::string(" ") + w->window()->metaObject()->className() + "/"
            + w->metaObject()->className() + " " + w->objectName().toStdString() + " '" + detail.toStdString() + "'";
        m_findings.emplace(key, where.toStdString());
    }

    // A control that shows only a picture says what it does when the pointer
    // rests on it, in the interface's language.
    void checkIconTip(const QWidget* w, const QString& where)
    {
        const QString tip = w->toolTip().trimmed();
        if (tip.isEmpty()) {
            if (!Excluded(w, "tooltip")) {
                add(w, "icon without a tooltip", where, QString());
            }
            return;
        }
        checkLanguage(w, tip, where);
        if (!m_chinese && tip.contains(QRegularExpression("[\\x{4E00}-\\x{9FFF}]")) && !Excluded(w, "chinese")) {
            add(w, "Chinese tooltip", where, tip);
        }
    }

    void checkWidth(const QWidget* w, const QString& text, int need, int room, const QString& where)
    {
        if (need > room + 1 && !Excluded(w, "width")) {
            add(w, "too wide", where, QString("%1: %2 px for %3").arg(text).arg(need).arg(room));
        }
    }

    void checkLanguage(const QWidget* w, const QString& text, const QString& where)
    {
        if (m_chinese && IsEnglishInChinese(text) && !Excluded(w, "english")) {
            add(w, "English", where, text);
        }
        if (m_chinese && AsciiQuestionInChinese(text)) {
            add(w, "ASCII ? in a Chinese text", where, text);
        }
        // (The English interface keeps Chinese where a user's own name is
        // shown; a notice is the program's own words.)
        if (!m_chinese && IsNotice(w->window()) && HasChinese(text)) {
            add(w, "Chinese in an English notice", where, text);
        }
    }

    // The text's colour against the pixels behind it: the window drawn with
    // and without the text, the strongest pair of the pixels that differ.
    // Returns the drawing without the text.
    template <class Set>
    QImage checkContrast(QWidget* root, QWidget* w, const QString& text, Set set, const QString& where)
    {
        const QRect area(w->mapTo(root, QPoint(0, 0)), w->size());
        const bool blocked = w->blockSignals(true);
        const QImage with = root->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        set(QString());
        const QImage without = root->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        set(text);
        w->blockSignals(blocked);
        if (!w->isEnabled() || Excluded(w, "contrast")) {
            return without; // disabled texts are dimmed by design
        }
        double best = 1.0;
        for (int y = 0; y < with.height() && y < without.height(); ++y) {
            const QRgb* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
            for (int x = 0; x < with.width() && x < without.width(); ++x) {
                if (a[x] != b[x]) {
                    best = std::max(best, ContrastRatio(a[x], b[x]));
                }
            }
        }
        if (best < 3.0) {
            add(w, "low contrast", where, QString("%1: %2:1").arg(text).arg(best, 0, 'f', 2));
        }
        return without;
    }

    // The place of a push button's text (centred in `room`) must show one
    // plain colour when the text is gone: no picture drawn under the text.
    void checkPlainUnderText(const QAbstractButton* b, const QImage& without, QRect text, const QString& where)
    {
        const double scale = without.width() / double(std::max(1, b->width()));
        const QRect r(QPoint(int(text.left() * scale), int(text.top() * scale)),
            QPoint(int(text.right() * scale), int(text.bottom() * scale)));
        QHash<QRgb, int> counts;
        for (int y = std::max(0, r.top()); y <= r.bottom() && y < without.height(); ++y) {
            for (int x = std::max(0, r.left()); x <= r.right() && x < without.width(); ++x) {
                ++counts[without.pixel(x, y)];
            }
        }
        QRgb plain = 0;
        int most = 0;
        int total = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            total += it.value();
            if (it.value() > most) {
                most = it.value();
                plain = it.key();
            }
        }
        int other = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (ContrastRatio(it.key(), plain) > 1.5) {
                other += it.value();
            }
        }
        if (total > 0 && other * 20 > total && !Excluded(b, "picture")) {
            add(b, "picture under text", where, ButtonText(b));
        }
    }

    void checkLabel(QWidget* root, QLabel* label, const QString& where)
    {
        const QString text = Plain(label).trimmed();
        if (text.isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull()) {
            return;
        }
        QRect room = label->contentsRect();
        const int margin = label->margin();
        room.adjust(margin, margin, -margin, -margin);
        const QFontMetrics fm(label->font());
        if (label->wordWrap()) {
            const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
            if (need.height() > room.height() + 1 && !Excluded(label, "width")) {
                add(label, "too tall", where,
                    QString("%1: %2 px for %3").arg(text).arg(need.height()).arg(room.height()));
            }
        } else {
            checkWidth(label, text, LineWidth(fm, text), room.width() - std::max(0, label->indent()), where);
        }
        checkLanguage(label, text, where);
        const QString original = label->text();
        checkContrast(
            root, label, original, [label](const QString& t) { label->setText(t); }, where);
    }

    void checkButton(QWidget* root, QAbstractButton* button, const QString& where)
    {
        const QString text = ButtonText(button);
        if (text.trimmed().isEmpty()) {
            return;
        }
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (qobject_cast<QRadioButton*>(button)) {
            element = QStyle::SE_RadioButtonContents;
        } else if (qobject_cast<QCheckBox*>(button)) {
            element = QStyle::SE_CheckBoxContents;
        }
        QRect room = button->rect();
        if (!qobject_cast<QToolButton*>(button)) {
            room = button->style()->subElementRect(element, &opt, button);
        }
        int need = LineWidth(QFontMetrics(button->font()), text);
        if (!button->icon().isNull()) {
            need += button->iconSize().width() + 4;
        }
        checkWidth(button, text, need, room.width(), where);
        checkLanguage(button, text, where);
        const QString original = button->text();
        const QImage without = checkContrast(
            root, button, original, [button](const QString& t) { button->setText(t); }, where);
        // (A button's own icon sits beside its text; a picture of the style
        // sheet is drawn across the whole contents.)
        if (element == QStyle::SE_PushButtonContents && button->icon().isNull()
            && !qobject_cast<QToolButton*>(button)) {
            QRect place(0, 0, std::min(need, room.width()), QFontMetrics(button->font()).height());
            place.moveCenter(room.center());
            checkPlainUnderText(button, without, place.adjusted(2, 2, -2, -2), where);
        }
    }

    void checkCombo(QWidget* root, QComboBox* combo, const QString& where)
    {
        Q_UNUSED(root);
        for (int i = 0; i < combo->count(); ++i) {
            checkLanguage(combo, combo->itemText(i), where);
        }
        if (combo->currentText().isEmpty()) {
            return;
        }
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.currentText = combo->currentText();
        const QRect room
            = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        int need = QFontMetrics(combo->font()).horizontalAdvance(combo->currentText());
        if (!combo->itemIcon(combo->currentIndex()).isNull()) {
            need += combo->iconSize().width() + 4;
        }
        checkWidth(combo, combo->currentText(), need, room.width(), where);
    }

    void checkView(QAbstractItemView* view, const QString& where)
    {
        const QAbstractItemModel* model = view->model();
        if (model == nullptr) {
            return;
        }
        const int frame = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        for (int r = 0; r < model->rowCount(); ++r) {
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                const QString text = index.data(Qt::DisplayRole).toString();
                const QRect rect = view->visualRect(index);
                if (text.isEmpty() || !view->viewport()->rect().intersects(rect)) {
                    continue;
                }
                const QVariant f = index.data(Qt::FontRole);
                const QFont font = f.isValid() ? f.value<QFont>() : view->font();
                int need = QFontMetrics(font).horizontalAdvance(text) + frame;
                if (!index.data(Qt::DecorationRole).isNull()) {
                    need += view->iconSize().width() + 4;
                }
                checkWidth(view, text, need, rect.width(), where);
                checkLanguage(view, text, where);
            }
        }
    }

    bool m_chinese;
    QRect m_screen;
    std::map<std::string, std::string> m_findings; // finding -> first place seen
};

void Click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QTest::qWait(50);
}

struct structCombo {
    int skin;
    int language;
};

class UiWalk : public GuiTest, public ::testing::WithParamInterface<structCombo> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_sim = new DevsimProcess;
        ASSERT_TRUE(s_sim->Start(s_dir->path().toStdString() + "/sim", { "--mouse", "--cooler-usb" }));
        setenv("KESTROVANE_DEVSIM", (s_dir->path() + "/sim").toLocal8Bit().constData(), 1);
        ASSERT_EQ(chdir(s_dir->path().toLocal8Bit().constData()), 0);
        ASSERT_EQ(s_sim->Control("cooler-usb heartbeat 0"), "ok");
        QString error;
        ASSERT_TRUE(CDll_Pointerwire_QT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
        ASSERT_TRUE(CUSBNetworkCenter::InitUSB());
        KgInitResources();
        for (const char* font : { "Medium", "Regular", "UI", "Light" }) {
            QFontDatabase::addApplicationFont(QString(":/Fonts/Kestrovane_%1.ttf").arg(font));
        }
        RegisterQlc31MetaTypes();
        RegisterTyk44Pages();
        RegisterTyk44Wiring();
        structCoolerPagesOptions options;
        options.feedPeriodMs = 3600 * 1000;
        options.wiring.initConfigDelayMs = 0;
        options.wiring.serviceProgram.clear();
        RegisterCoolerPages(options);
        structQlc31FunctionPageOptions pages2;
        pages2.sceneScanPeriodMs = 3600 * 1000;
        pages2.setting.startupCheck = false;
        RegisterQlc31FunctionPages(pages2);
    }
    static void TearDownTestSuite()
    {
        CUSBNetworkCenter::ReleaseUSB();
        s_sim->Stop();
        delete s_sim;
        delete s_dir;
    }
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(m_machine.isValid());
        SystemFixture::UseEnvironment(SystemFixture::Make(m_machine.path()));
        qputenv("XDG_CONFIG_HOME", (m_machine.path() + "/config").toLocal8Bit());
        qputenv("PROGRAMDATA", (m_machine.path() + "/programdata").toLocal8Bit());
        g_strQlc31CoolerDBFullPathName = (ProgramDir() + "Qlc31Cooler.db").toStdString();
        std::string dbError;
        ASSERT_TRUE(CQlc31CoolerSQLiteShell::CreateTable(dbError)) << dbError;
        ASSERT_TRUE(CQlc31CoolerSQLiteShell::CreateIndex(dbError)) << dbError;
        // A macro of two steps, so the macro list has a row and the editor steps.
        RegisterTYK44MacroMetaTypes();
        g_strTYK44MacroDBFullPathName = (ProgramDir() + "TYK44Macro.db").toStdString();
        ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::CreateTable(dbError, 5000)) << dbError;
        ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::CreateIndex(dbError, 5000)) << dbError;
        structTYK44MacroInfo macro;
        macro.stringFMacroName = "Macro 1";
        ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::AddTYK44Macro(macro, dbError, 5000)) << dbError;
        std::vector<structTYK44MacroInfo> macros;
        ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroByIndexAndCount(0, 10, macros, dbError, 5000))
            << dbError;
        ASSERT_FALSE(macros.empty());
        for (int code : { 65, 66 }) {
            structTYK44MacroStepInfo step;
            step.vectorKeyCodes = { code };
            ASSERT_TRUE(
                CTYK44MacroSQLiteVelmarshTryShell::AddTYK44MacroStepAppend(macros.front().iFID, step, dbError, 5000));
        }
        g_pThreadGetSystemInfo = new ThreadGetSystemInfo(CDllHostMetrics::Instance(), KG_PROGRAM_DIR, 3600 * 1000);
        RegisterHomePages();
        CModalSeam::SetToastHandler([](const structToastRequest&) {});
        // Leaving a page with changes: keep them unsaved.
        CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest&) { return 0; });
        const structCombo combo = GetParam();
        UseSkin(combo.skin, combo.language);
        CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
        ASSERT_TRUE(m_translator.load(
            QString(KG_PROGRAM_DIR) + (combo.language == 0 ? "/Language-ZH-CN.qm" : "/Language-EN-US.qm")));
        QCoreApplication::installTranslator(&m_translator);
        QFont font;
        font.setFamily(QObject::tr("微软雅黑"));
        QApplication::setFont(font);
        m_folder = CSkinSwitcher::GetSkinDirName(combo.skin, combo.language);
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
            m_folder += "@" + qEnvironmentVariable("QT_SCALE_FACTOR");
        }
        const QSize small = WalkScreen();
        if (small.isValid()) {
            QWindowSystemInterface::handleScreenGeometryChange(
                QGuiApplication::primaryScreen(), QRect(QPoint(0, 0), small), QRect(QPoint(0, 0), small));
            QWindowSystemInterface::flushWindowSystemEvents();
            m_folder += QString("@%1x%2").arg(small.width()).arg(small.height());
        }
        NewWalker(combo.language);
    }
    void NewWalker(int language)
    {
        m_walker = std::make_unique<Walker>(language == 0);
        m_opened.clear();
        if (WalkScreen().isValid()) {
            m_walker->SetScreen(QGuiApplication::primaryScreen()->availableGeometry());
        }
    }
    void TearDown() override
    {
        CUSBNetworkCenter::DisconnectDeviceS();
        m_main.reset();
        ThreadGetSystemInfo::DestroyInstance();
        QCoreApplication::removeTranslator(&m_translator);
        QCoreApplication::removeTranslator(&g_QTranslatorApp);
        QCoreApplication::removeTranslator(&g_QTranslatorQt);
        SystemFixture::ClearEnvironment();
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("PROGRAMDATA");
        CQlc31DataSendCenter::SetConnType(0);
        GuiTest::TearDown();
    }

    // The main window with both devices shown.
    void Open()
    {
        m_main = std::make_unique<dialogMain>(nullptr, 600000);
        CQlc31CoolerWiring* wiring = AttachQlc31Wiring(m_main.get());
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
        ASSERT_TRUE(WaitGui([&] { return CTyk44MouseWiring::Of(m_main.get())->Shown(); }, 20000));
        for (int attempt = 0; attempt < 5 && wiring->ConnType() != 1; ++attempt) {
            wiring->OnDeviceConnected(CQlc31CoolerWiring::kVid, CQlc31CoolerWiring::kPid);
            WaitGui([&] { return wiring->ConnType() == 1; }, 5000);
        }
        ASSERT_EQ(wiring->ConnType(), 1);
        Settle();
    }
    // Requests answered: nothing went to the devices for a while.
    void Settle()
    {
        std::string before = s_sim->Control("mouse outputs");
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(250);
            const std::string now = s_sim->Control("mouse outputs");
            if (now == before && CQlc31DataSendCenter::GetInstance()->IsIdle()
                && CQlc31DataProcessCenter::GetInstance()->IsIdle()) {
                return;
            }
            before = now;
        }
    }
    void Look(QWidget* root, const QString& what)
    {
        m_walker->Check(root, m_folder + "." + what);
        OpenDropDowns(root, what);
    }
    // Every drop-down list of `root` opened as a person opens one (a click on
    // its box), its rows measured and its list kept as a screen, then closed
    // with Escape; once for each walker (a page's modes show the same boxes).
    void OpenDropDowns(QWidget* root, const QString& what)
    {
        for (QComboBox* box : root->findChildren<QComboBox*>()) {
            if (!box->isVisible() || !box->isEnabled() || box->count() == 0 || box->visibleRegion().isEmpty()
                || m_opened.contains(box)) {
                continue;
            }
            m_opened.insert(box);
            Click(box);
            QAbstractItemView* view = box->view();
            if (!WaitGui([&] { return view->isVisible(); }, 5000)) {
                ADD_FAILURE() << "drop-down " << box->objectName().toStdString() << " did not open ("
                              << what.toStdString() << ")";
                continue;
            }
            bool settings = false;
            for (const QWidget* p = box; p != nullptr && !settings; p = p->parentWidget()) {
                settings = qobject_cast<const formSetting*>(p) != nullptr;
            }
            const int row = view->visualRect(view->model()->index(0, box->modelColumn())).height();
            m_dropDownRows.push_back({ box->objectName(), m_folder + "." + what, row, settings });
            QString file = m_folder + "." + what + ".list." + box->objectName();
            file.replace(QRegularExpression("[^A-Za-z0-9_.-]+"), "_");
            view->window()->grab().save(QString("%1/%2.png").arg(KG_WALK_SCREEN_DIR, file));
            QTest::keyClick(view->window()->windowHandle(), Qt::Key_Escape);
            EXPECT_TRUE(WaitGui([&] { return !view->isVisible(); }, 5000)) << box->objectName().toStdString();
        }
    }
    QString AnswerWithEnter(const std::function<void()>& click, const QString& what,
        const std::function<void(const QPointer<dialogMsgBox>&)>& meanwhile = {});
    QString TypeIntoInputBox(const std::function<void()>& click, const QString& typed, const QString& what);
    // The modal dialog a click opens, looked at (and its own tabs walked by
    // `inside`), then closed as the user would.
    void LookAtDialog(QWidget* opener, const QString& what, std::function<void(QDialog*)> inside = {})
    {
        bool seen = false;
        CModalSeam::SetExecHandler([&](QDialog* dialog, QWidget*) {
            seen = true;
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            QTest::qWait(50);
            Look(dialog, what);
            if (inside) {
                inside(dialog);
            }
            dialog->hide();
            return 0;
        });
        Click(opener);
        EXPECT_TRUE(WaitGui([&] { return seen; }, 5000)) << what.toStdString();
        CModalSeam::SetExecHandler({});
    }
    // The macro editor, reached through the row's menu, and its dialogs.
    void walkMacroEditor(formTYK44Functions_Macro* macro)
    {
        ASSERT_NE(macro, nullptr);
        ASSERT_TRUE(WaitGui([&] { return macro->ListPage()->List()->count() > 0; }, 10000));
        QWidget* row = macro->ListPage()->List()->itemWidget(macro->ListPage()->List()->item(0));
        ASSERT_NE(row, nullptr);
        // The menu runs its own loop: its first entry (edit) is clicked once it is up.
        QTimer::singleShot(300, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            Look(menu, "mouse.macro.menu");
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().value(0)).center());
        });
        Click(row->findChild<QPushButton*>("btnMenu"));
        ASSERT_TRUE(WaitGui([&] { return macro->EditPage()->isVisible(); }, 5000));
        Settle();
        Look(m_main.get(), "mouse.macro.editor");
        QWidget* edit = macro->EditPage();
        LookAtDialog(edit->findChild<QPushButton*>("btnTriggerType"), "mouse.macro.trigger");
        auto* time = edit->findChild<QPushButton*>("btnDurationTime");
        if (time != nullptr && time->isVisible()) {
            LookAtDialog(time, "mouse.macro.time");
        }
        Click(edit->findChild<QPushButton*>("btnBack"));
    }
    formTYK44Functions* Mouse() const
    {
        return qobject_cast<formTYK44*>(m_main->Page(enumStackedWidgetPage_TYK44))->Functions();
    }
    formQLC31Functions* Cooler() const
    {
        return qobject_cast<formQLC31*>(m_main->Page(enumStackedWidgetPage_QLC31))->Functions();
    }
    void Report()
    {
        for (const auto& [finding, where] : m_walker->Findings()) {
            ADD_FAILURE() << finding << " (" << where << ")";
        }
        // Every drop-down's rows as high as the Settings page's, once those are measured.
        int settingsRow = 0;
        for (const structDropDownRow& r : m_dropDownRows) {
            if (r.settings) {
                settingsRow = settingsRow == 0 ? r.height : std::min(settingsRow, r.height);
            }
        }
        if (settingsRow > 0) {
            for (const structDropDownRow& r : m_dropDownRows) {
                if (r.height < settingsRow) {
                    ADD_FAILURE() << "drop-down row lower than the Settings rows: " << r.name.toStdString() << " "
                                  << r.height << " px for " << settingsRow << " (" << r.where.toStdString() << ")";
                }
            }
            m_dropDownRows.clear();
        }
    }

    static DevsimProcess* s_sim;
    static QTemporaryDir* s_dir;
    QTemporaryDir m_machine;
    QTranslator m_translator;
    QString m_folder;
    struct structDropDownRow {
        QString name;
        QString where;
        int height;
        bool settings; // a drop-down of the Settings page
    };
    std::vector<structDropDownRow> m_dropDownRows;
    QSet<const QComboBox*> m_opened; // drop-downs this walker opened
    std::unique_ptr<Walker> m_walker;
    std::unique_ptr<dialogMain> m_main;
};
DevsimProcess* UiWalk::s_sim = nullptr;
QTemporaryDir* UiWalk::s_dir = nullptr;

TEST_P(UiWalk, EveryTextFitsReadsAndSpeaksTheLanguage)
{
    Open();
    ASSERT_FALSE(HasFailure());
    Click(m_main->NavButton(enumStackedWidgetPage_Homepage));
    Look(m_main.get(), "home");
    auto* home = m_main->Page(enumStackedWidgetPage_Homepage);
    Click(home->findChild<QRadioButton*>("radioButtonSystemParameters"));
    Look(m_main.get(), "home.system");
    Click(home->findChild<QRadioButton*>("radioButtonDashboard"));
    Click(m_main->NavButton(enumStackedWidgetPage_Setting));
    Look(m_main.get(), "settings");

    // The mouse: every function page, the key dialog with its tabs.
    Click(m_main->NavButton(enumStackedWidgetPage_TYK44));
    const char* mousePages[6] = { "temperature", "performance", "light", "keys", "macro", "device" };
    for (int i = 0; i < 6; ++i) {
        Click(Mouse()->Button(i));
        Settle();
        Look(m_main.get(), QString("mouse.") + mousePages[i]);
        QWidget* page = Mouse()->Pages()->currentWidget();
        if (i == 1) {
            LookAtDialog(page->findChild<QPushButton*>("btnAdvanceOption"), "mouse.performance.dialog");
        }
        if (i == 4) {
            walkMacroEditor(qobject_cast<formTYK44Functions_Macro*>(page));
        }
        if (i == 3) {
            auto* modify
                = Mouse()->Pages()->currentWidget()->findChild<QPushButton*>("btnModifyMappingKey_MouseButtonRight");
            LookAtDialog(modify, "mouse.keys.dialog", [this](QDialog* d) {
                for (const char* tab : { "radioButtonFunctionKey", "radioButtonMacroKey", "radioButtonBasicKey" }) {
                    auto* b = d->findChild<QRadioButton*>(tab);
                    if (b != nullptr && b->isVisible()) {
                        Click(b);
                        Look(d, QString("mouse.keys.dialog.") + tab);
                    }
                }
            });
        }
    }

    // The cooler: every page and the modes inside.
    Click(m_main->NavButton(enumStackedWidgetPage_QLC31));
    const char* coolerPages[5] = { "cooling", "light", "screen", "scene", "setting" };
    for (int i = 0; i < 5; ++i) {
        Click(Cooler()->TabButton(i));
        Settle();
        Look(m_main.get(), QString("cooler.") + coolerPages[i]);
    }
    Click(Cooler()->TabButton(enumPageIndex_Cooling));
    auto* cooling = Cooler()->CoolingPage();
    for (int m = 0; cooling->ModeButton(m) != nullptr; ++m) {
        Click(cooling->ModeButton(m));
        Look(m_main.get(), QString("cooler.cooling.mode%1").arg(m));
    }
    Click(Cooler()->TabButton(enumPageIndex_Light));
    auto* light = qobject_cast<formQLC31Functions_Light*>(Cooler()->Page(enumPageIndex_Light));
    for (int m = 0; light->ModeButton(m) != nullptr; ++m) {
        Click(light->ModeButton(m));
        Look(m_main.get(), QString("cooler.light.mode%1").arg(m));
    }
    Click(Cooler()->TabButton(enumPageIndex_Screen));
    QWidget* screen = Cooler()->Page(enumPageIndex_Screen);
    LookAtDialog(screen->findChild<QPushButton*>("btnChageDeviceInfo"), "cooler.screen.items");
    LookAtDialog(screen->findChild<QPushButton*>("btnOfficialImgUpload"), "cooler.screen.official");
    Click(Cooler()->TabButton(enumPageIndex_Scene));
    auto* scene = qobject_cast<formQLC31Functions_Scene*>(Cooler()->Page(enumPageIndex_Scene));
    for (int s = 1; scene->Item(s) != nullptr; ++s) {
        Click(scene->Item(s)->RadioButton());
        Look(m_main.get(), QString("cooler.scene.%1").arg(s));
    }

    // Dialogs the menu opens, and the frame's own boxes.
    {
        dialogAbout about(m_main.get());
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        Look(&about, "about");
    }
    {
        dialogUpdateOnline update(m_main.get());
        update.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&update));
        Look(&update, "update");
    }
    {
        dialogMsgBox box(
            m_main.get(), QCoreApplication::translate("dialogMain", "有新版本可用，是否更新？"), "", 1, 1, "");
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        Look(&box, "msgbox");
    }
    {
        // The screen page's crop of a picture of the user's own.
        DialogImageCrop crop(m_main.get());
        crop.SetImage(QString(":/Pictures/%1/SplashScreen.png")
                          .arg(CSkinSwitcher::GetSkinDirName(GetParam().skin, GetParam().language)),
            ProgramDir() + "crop.png");
        crop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&crop));
        Look(&crop, "crop");
    }
    {
        dialogInputBox input(m_main.get());
        input.InitData(QCoreApplication::translate("dialogInputBox", "请输入内容"),
            QCoreApplication::translate("dialogInputBox", "输入"), "", 0, 0);
        input.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&input));
        Look(&input, "inputbox");
    }
    Report();
}

bool ToastShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<dialogToast*>(w) != nullptr && w->isVisible()) {
            return true;
        }
    }
    return false;
}

// A choice in a combo box as a person makes it: the box opened, the entry pressed.
void Choose(QComboBox* box, int index)
{
    Click(box);
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(WaitGui([&] { return view->isVisible(); }, 5000));
    // The open list takes no release within a double-click's time of opening
    // (the press that opened it); a person's second click comes later too.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(index, 0)).center());
}

// A skin and then a language switch in the settings: the "switching" toast is
// up for the whole of each switch, the pages read as before in the new skin
// and language, and the scene tiles keep the size of a fresh start.
TEST_P(UiWalk, SwitchesInTheSettingsKeepThePagesAndTellTheUser)
{
    const structCombo combo = GetParam();
    for (const char* qm : { "Language-ZH-CN.qm", "Language-EN-US.qm" }) {
        ASSERT_TRUE(QFile::copy(QString(KG_PROGRAM_DIR) + "/" + qm, ProgramDir() + qm));
    }
    Open();
    ASSERT_FALSE(HasFailure());
    const auto tileHeights = [this] {
        Click(m_main->NavButton(enumStackedWidgetPage_QLC31));
        Click(Cooler()->TabButton(enumPageIndex_Scene));
        auto* scene = qobject_cast<formQLC31Functions_Scene*>(Cooler()->Page(enumPageIndex_Scene));
        QList<int> heights;
        for (int s = 0; scene != nullptr && scene->Item(s) != nullptr; ++s) {
            heights << scene->Item(s)->RadioButton()->height(); // the tile as drawn
        }
        return heights;
    };
    const QList<int> fresh = tileHeights();
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_GE(fresh.first(), 110);

    // The real toast, looked for while the windows take the new skin.
    CModalSeam::SetToastHandler({});
    int switched = 0;
    int withToast = 0;
    QObject::connect(CSkinSwitcher::GetInstance(), &CSkinSwitcher::signal_SwitchSkin, m_main.get(), [&] {
        ++switched;
        withToast += ToastShown() ? 1 : 0;
    });
    auto* settings = qobject_cast<formSetting*>(m_main->Page(enumStackedWidgetPage_Setting));
    ASSERT_NE(settings, nullptr);
    struct structStep {
        const char* what;
        QComboBox* box;
        int index;
        int language;
    };
    const structStep steps[] = { { "skin", settings->SkinBox(), combo.skin == 1 ? 0 : 1, combo.language },
        { "language", settings->LanguageBox(), combo.language == 0 ? 1 : 0, combo.language == 0 ? 1 : 0 } };
    for (const structStep& step : steps) {
        SCOPED_TRACE(step.what);
        Click(m_main->NavButton(enumStackedWidgetPage_Setting));
        if (step.language != combo.language) {
            // From now on the program's own translations speak.
            QCoreApplication::removeTranslator(&m_translator);
        }
        const int before = switched;
        Choose(step.box, step.index);
        ASSERT_TRUE(WaitGui([&] { return switched > before; }, 20000));
        EXPECT_EQ(withToast, switched);
        EXPECT_TRUE(WaitGui([] { return !ToastShown(); }, 10000));
        NewWalker(step.language);
        const QString after = QString("after-%1.").arg(step.what);
        Click(m_main->NavButton(enumStackedWidgetPage_Homepage));
        Look(m_main.get(), after + "home");
        Click(m_main->NavButton(enumStackedWidgetPage_Setting));
        Look(m_main.get(), after + "settings");
        Click(m_main->NavButton(enumStackedWidgetPage_QLC31));
        const char* coolerPages[5] = { "cooling", "light", "screen", "scene", "setting" };
        for (int i = 0; i < 5; ++i) {
            Click(Cooler()->TabButton(i));
            Look(m_main.get(), after + "cooler." + coolerPages[i]);
        }
        EXPECT_EQ(tileHeights(), fresh);
        Report();
    }
}

// Every Chinese text of the program's translations, shown or not: one of our
// own asks with the full-width "？", never the ASCII "?".
TEST(UiTexts, ChineseTextsOfOurOwnAskWithTheFullWidthQuestionMark)
{
    QFile ts(KG_SOURCE_DIR "/KestrovaneGearhold/resources/translations/Language-ZH-CN.ts");
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&ts);
    int chinese = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("translation")) {
            const QString text = xml.readElementText();
            chinese += HasChinese(text) ? 1 : 0;
            EXPECT_FALSE(AsciiQuestionInChinese(text)) << text.toStdString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(chinese, 100);
}

// The message box a click opens, for real: looked at as every window is, then
// answered with Enter as a person would. A box that Enter does not answer is
// a finding (and is closed with Escape so the walk goes on). `meanwhile` runs
// while the box is up, before the look. Returns the box's text ("" when none
// came up within the wait).
QString UiWalk::AnswerWithEnter(const std::function<void()>& click, const QString& what,
    const std::function<void(const QPointer<dialogMsgBox>&)>& meanwhile)
{
    QString text;
    QPointer<dialogMsgBox> box;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* b = qobject_cast<dialogMsgBox*>(w);
            if (b == nullptr || !b->isVisible() || !box.isNull()) {
                continue;
            }
            look.stop();
            box = b;
            if (meanwhile) {
                meanwhile(box);
            }
            if (box.isNull() || !box->isVisible()) {
                return;
            }
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            text = box->findChild<QLabel*>("labelContent")->text();
            Look(box, what);
            // Of a choice of buttons, Enter presses the one that stands out.
            const QList<QPushButton*> buttons = ShownButtons(box);
            QPointer<QPushButton> standing = buttons.size() > 1 ? StandingOut(box) : nullptr;
            QString pressed;
            QList<QMetaObject::Connection> watched;
            for (QPushButton* b : buttons) {
                watched << QObject::connect(b, &QAbstractButton::clicked, [&pressed, b] { pressed = b->objectName(); });
            }
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            if (!WaitGui([&] { return box.isNull() || !box->isVisible(); }, 3000)) {
                m_walker->Note(box, "Enter does nothing in a message box", m_folder + "." + what, text);
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
            }
            for (const QMetaObject::Connection& c : watched) {
                QObject::disconnect(c);
            }
            if (!pressed.isEmpty() && buttons.size() > 1 && (standing.isNull() || standing->objectName() != pressed)) {
                m_walker->Note(box.isNull() ? static_cast<QWidget*>(m_main.get()) : box.data(),
                    "Enter presses a button that does not stand out", m_folder + "." + what,
                    QString("%1 pressed, %2 stands out")
                        .arg(pressed, standing.isNull() ? "none" : standing->objectName()));
            }
            return;
        }
    });
    look.start();
    click();
    WaitGui([&] { return !box.isNull() && !box->isVisible(); }, 5000);
    WaitGui([&] { return box.isNull() || !box->isVisible(); }, 5000);
    return text;
}

// The input box a click opens, typed into as a person types: the first
// letters at once, the others once the box's own wait before it takes the
// focus is over, then Enter. A box that lets typed letters go, or that Enter
// does not answer, is a finding (Enter is tried once more after a click into
// the field, then the box is left with Escape). Returns what the box handed
// back ("" when none came up within the wait).
QString UiWalk::TypeIntoInputBox(const std::function<void()>& click, const QString& typed, const QString& what)
{
    QString result;
    QPointer<dialogInputBox> box;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* b = qobject_cast<dialogInputBox*>(w);
            if (b == nullptr || !b->isVisible() || !box.isNull()) {
                continue;
            }
            look.stop();
            box = b;
            QElapsedTimer up;
            up.start();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            QLineEdit* field = box->LineEdit();
            const QString before = field->text();
            const auto type = [&](const QString& letters) {
                for (const QChar c : letters) {
                    QTest::keyClick(box->windowHandle(), c.toLatin1());
                }
            };
            const QString where = m_folder + "." + what;
            type(typed.left(2));
            // The box's wait, and one turn of its timers after it.
            WaitGui([&] { return up.hasExpired(dialogInputBox::kFocusDelayMs); });
            QCoreApplication::processEvents();
            type(typed.mid(2));
            Look(box, what);
            const auto closed = [&] { return box.isNull() || !box->isVisible(); };
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            if (!WaitGui(closed, 3000)) {
                m_walker->Note(box, "Enter does nothing in an input box", where, QString());
                QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
                QTest::keyClick(box->windowHandle(), Qt::Key_Return);
                if (!WaitGui(closed, 3000)) {
                    QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
                    WaitGui(closed, 3000);
                }
            }
            result = box.isNull() ? QString() : box->ResultText();
            if (result != before + typed) {
                m_walker->Note(m_main.get(), "typed text lost in an input box", where,
                    QString("%1 typed after %2, %3 handed back").arg(typed, before, result));
            }
            return;
        }
    });
    look.start();
    click();
    WaitGui([&] { return !box.isNull() && !box->isVisible(); }, 5000);
    WaitGui([&] { return box.isNull() || !box->isVisible(); }, 5000);
    return result;
}

// A question and an input box as a person meets them. The screen page's reset
// asks first: Enter presses the button that stands out (No, the safer answer).
// A new macro's name typed slowly, past the input box's wait before it takes
// the focus, is the macro's name once Enter is pressed.
TEST_P(UiWalk, EnterPressesWhatStandsOutAndTypedTextStays)
{
    Open();
    ASSERT_FALSE(HasFailure());
    CModalSeam::SetMsgBoxHandler({});
    Click(m_main->NavButton(enumStackedWidgetPage_QLC31));
    Click(Cooler()->TabButton(enumPageIndex_Screen));
    Settle();
    const QString asked = AnswerWithEnter(
        [&] { Click(Cooler()->Page(enumPageIndex_Screen)->findChild<QPushButton*>("pushButtonReset")); },
        "cooler.screen.reset");
    EXPECT_FALSE(asked.isEmpty()) << "no question";

    Click(m_main->NavButton(enumStackedWidgetPage_TYK44));
    Click(Mouse()->Button(4));
    Settle();
    auto* macro = qobject_cast<formTYK44Functions_Macro*>(Mouse()->Pages()->currentWidget());
    ASSERT_NE(macro, nullptr);
    const QString name = TypeIntoInputBox([&] { Click(macro->ListPage()->AddButton()); }, "Abcd", "mouse.macro.new");
    EXPECT_TRUE(WaitGui(
        [&] {
            for (const QLabel* label : macro->ListPage()->List()->findChildren<QLabel*>("labelMacroName")) {
                if (label->text() == name) {
                    return true;
                }
            }
            return false;
        },
        10000))
        << name.toStdString();
    Report();
}

// Notices as the user meets them: "Check for updates" without an update server
// on the settings page, the mouse's and the cooler's pages (one message box,
// one text, answered with Enter), and a language switch while that language's
// file is damaged, whose notice outlasts the switch's toast until the user
// answers it and speaks one language.
TEST_P(UiWalk, NoticesWaitForTheUserAndSpeakOneLanguage)
{
    const structCombo combo = GetParam();
    for (const char* qm : { "Language-ZH-CN.qm", "Language-EN-US.qm" }) {
        ASSERT_TRUE(QFile::copy(QString(KG_PROGRAM_DIR) + "/" + qm, ProgramDir() + qm));
    }
    CWebService::SetUpdateHost(QString());
    Open();
    ASSERT_FALSE(HasFailure());
    CModalSeam::SetMsgBoxHandler({});
    CModalSeam::SetToastHandler({});

    QStringList told;
    Click(m_main->NavButton(enumStackedWidgetPage_Setting));
    auto* settings = qobject_cast<formSetting*>(m_main->Page(enumStackedWidgetPage_Setting));
    ASSERT_NE(settings, nullptr);
    told << AnswerWithEnter(
        [&] { Click(settings->findChild<QPushButton*>("btnCheckNewVersion")); }, "settings.no-update-server");
    Click(m_main->NavButton(enumStackedWidgetPage_TYK44));
    Click(Mouse()->Button(5));
    Settle();
    told << AnswerWithEnter(
        [&] { Click(Mouse()->Pages()->currentWidget()->findChild<QPushButton*>("btnCheckUpdates")); },
        "mouse.no-update-server");
    Click(m_main->NavButton(enumStackedWidgetPage_QLC31));
    Click(Cooler()->TabButton(4));
    Settle();
    told << AnswerWithEnter(
        [&] { Click(Cooler()->Page(4)->findChild<QPushButton*>("btnCheckUpdates")); }, "cooler.no-update-server");
    EXPECT_FALSE(told.first().isEmpty()) << "no message box";
    EXPECT_EQ(told.filter("UpdateHost").size(), 3) << told.join(" | ").toStdString();
    QStringList forms = told;
    forms.removeDuplicates();
    EXPECT_EQ(forms.size(), 1) << told.join(" | ").toStdString();

    // The other language's file damaged; its notice comes during the switch.
    const int target = combo.language == 0 ? 1 : 0;
    {
        QFile damaged(ProgramDir() + (target == 1 ? "Language-EN-US.qm" : "Language-ZH-CN.qm"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(4000, 'x'));
    }
    Report(); // what the walker found so far, before a walker of the new language
    QCoreApplication::removeTranslator(&m_translator); // the program's own translations speak
    NewWalker(target);
    Click(m_main->NavButton(enumStackedWidgetPage_Setting));
    bool stayed = false;
    const QString notice = AnswerWithEnter([&] { Choose(settings->LanguageBox(), target); }, "language.damaged",
        [&](const QPointer<dialogMsgBox>& box) {
            // A failure told is not gone before it is read: the switch's toast
            // goes after its time, the notice stays.
            EXPECT_TRUE(WaitGui([] { return !ToastShown(); }, 20000));
            stayed = !box.isNull() && box->isVisible();
            if (!stayed) {
                m_walker->Note(settings, "failure notice gone by itself", m_folder + ".language.damaged", QString());
            }
        });
    // (The name's hyphens shown as non-breaking ones.)
    EXPECT_TRUE(
        QString(notice).replace(QChar(0x2011), '-').contains(target == 1 ? "Language-EN-US.qm" : "Language-ZH-CN.qm"))
        << notice.toStdString();
    EXPECT_TRUE(stayed);
    Report();
}

INSTANTIATE_TEST_SUITE_P(Skins, UiWalk,
    ::testing::Values(structCombo { 1, 0 }, structCombo { 1, 1 }, structCombo { 0, 0 }, structCombo { 0, 1 }),
    [](const ::testing::TestParamInfo<structCombo>& info) {
        return std::string(info.param.skin == 1 ? "Dark" : "Light")
            + (info.param.language == 0 ? "Chinese" : "English");
    });

} // namespace
