// Shared set-up of the GUI tests: one QApplication for the process, and per
// test a fresh program folder (ini files, MsgBox.ini, configuration dictionary)
// and a fresh user cache folder elsewhere (XDG_CACHE_HOME), with the modal seam
// reset afterwards.
#pragma once

#include "ModalSeam.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QPoint>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <memory>

class QWidget;

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets skin and language as a user's earlier choice would have left them.
    void UseSkin(int skin, int language);
    QString ProgramDir() const { return m_dir->path() + "/"; }
    // The program's download folder in this test's cache folder.
    QString CacheDir() const { return m_home->path() + "/cache/KestrovaneGearhold/"; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_savedCacheHome;
    CModalSeamScope m_seam;
};

// Runs `fn` once the next modal dialog is up (polling the event loop).
void WhenModalShown(std::function<void(QWidget*)> fn);
// Mouse input through the widget's top-level window, as the window system
// delivers it (moves carry the held buttons). `pos` is in `w`'s coordinates.
void WindowPress(QWidget* w, QPoint pos);
void WindowMove(QWidget* w, QPoint pos);
void WindowRelease(QWidget* w, QPoint pos);
// Handles events until pred holds; false after timeoutMs.
bool WaitGui(const std::function<bool()>& pred, int timeoutMs = 15000);
// A person's click: left button pressed and released at the centre of `w`.
void ClickCentre(QWidget* w);
// Whether `top` (with everything in it) draws the same with the application
// sheet of `folder` as with the sheets of old: the folder's application rules
// for the application and every skinned window's own file set on the window.
// On a difference, `why` names it and both drawings are saved beside `saveAs`.
bool DrawsAsWithOwnSheets(QWidget* top, const QString& folder, const QString& saveAs, std::string* why);
// True when the text holds a CJK ideograph or CJK punctuation.
bool HasCjk(const QString& text);
// Pixels of `button` drawn without its text (and its icon) that differ from
// its middle pixel, in the band between a quarter and three quarters of its
// height and inside the outermost columns (clear of borders, rounded corners and
// underlines): on a button drawn as a plain tile, only an indicator leaves
// some.
int IndicatorPixels(QAbstractButton* button);
