/*
 * Lets the user pick one of ten built-in pictures from a combo box and shows the chosen one in a
 * preview label. Each entry holds a translated name as its text and the picture's resource path as
 * its data. A change of entry runs ShowSelectedImage(), which reads that path and loads it; the
 * caller reads the same path through GetSelectedImagePath(). Names can therefore be replaced by
 * RetranslateUI() without affecting which picture is meant.
 */
#include "dialogQLC31Functions_Screen_Official_Img.h"

#include "CoolerPagesCommon.h"

#include "ModalSeam.h"
#include "TextFit.h"
#include "TraceLog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// imageNames() must return at least this many names, since the constructor indexes its list up to
// this count without a check.
constexpr int kImageCount = 10;
QString imagePath(int i)
{
    // Indexes start at 0 and file numbers at 1: entry 0 is StaticImg1 and entry 9 is StaticImg10.
    return QString(":/Pictures/qlc31_screen_bg/bg.qlc31.screen.StaticImg%1.png").arg(i + 1);
}
} // namespace

dialogQLC31Functions_Screen_Official_Img::dialogQLC31Functions_Screen_Official_Img(QWidget* parent)
    : CMyDialog(parent)
{
    CTraceScope scope(
        "dialogQLC31Functions_Screen_Official_Img::dialogQLC31Functions_Screen_Official_Img", CTraceScope::Lifetime);
    auto* column = CoolerPages::BuildTitledDialog(
        this, "dialogQLC31Functions_Screen_Official_Img", 352, 280, 22, 14, labelTitle);
    widgetScreenPreview = new QWidget(this);
    widgetScreenPreview->setObjectName("widgetScreenPreview");
    auto* preview = new QVBoxLayout(widgetScreenPreview);
    preview->setContentsMargins(4, 4, 4, 4);
    labelImgShow = new QLabel(widgetScreenPreview);
    labelImgShow->setObjectName("labelImgShow");
    labelImgShow->setFixedSize(300, 100);
    // The picture is stretched to the label's 300 x 100 without keeping its proportions.
    labelImgShow->setScaledContents(true);
    preview->addWidget(labelImgShow, 0, Qt::AlignCenter);
    column->addWidget(widgetScreenPreview);
    auto* row = new QHBoxLayout;
    labelImgList = new QLabel(this);
    labelImgList->setObjectName("labelImgList");
    comboBoxImgList = new QComboBox(this);
    comboBoxImgList->setObjectName("comboBoxImgList");
    row->addWidget(labelImgList);
    row->addWidget(comboBoxImgList, 1);
    column->addLayout(row);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    pushButtonCancel = new QPushButton(this);
    pushButtonCancel->setObjectName("pushButtonCancel");
    pushButtonOk = new QPushButton(this);
    pushButtonOk->setObjectName("pushButtonOk");
    for (QPushButton* button : { pushButtonCancel, pushButtonOk }) {
        SizeFromText(button, 120, 36);
        button->setFocusPolicy(Qt::NoFocus);
    }
    buttons->addWidget(pushButtonCancel);
    buttons->addStretch(1);
    buttons->addWidget(pushButtonOk);
    column->addLayout(buttons);

    // Connected before the list is filled: the first addItem() makes entry 0 current, and that
    // signal loads the first preview. Connected after the loop, the label would stay empty until
    // the user changed the entry.
    connect(comboBoxImgList, &QComboBox::currentTextChanged, this,
        &dialogQLC31Functions_Screen_Official_Img::ShowSelectedImage);
    const QStringList names = imageNames();
    for (int i = 0; i < kImageCount; ++i) {
        comboBoxImgList->addItem(names[i], imagePath(i));
    }
    RetranslateUI();
    connect(pushButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

dialogQLC31Functions_Screen_Official_Img::~dialogQLC31Functions_Screen_Official_Img()
{
    CTraceScope scope(
        "dialogQLC31Functions_Screen_Official_Img::~dialogQLC31Functions_Screen_Official_Img", CTraceScope::Lifetime);
}

void dialogQLC31Functions_Screen_Official_Img::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    labelTitle->setText(tr("官方精选"));
    labelImgList->setText(tr("图像预设"));
    const QStringList names = imageNames();
    // Texts change, the picture stays: only the first naming shows one.
    const QSignalBlocker blocker(comboBoxImgList);
    // The constructor has already added the entries when it calls this method, so the loop renames
    // existing ones and leaves their path data alone.
    for (int i = 0; i < comboBoxImgList->count() && i < kImageCount; ++i) {
        comboBoxImgList->setItemText(i, names[i]);
    }
    pushButtonOk->setText(tr("确定"));
    pushButtonCancel->setText(tr("取消"));
}

int dialogQLC31Functions_Screen_Official_Img::ExecWithOverlay(QWidget* parent)
{
    return CModalSeam::ExecWithOverlay(this, parent);
}

QStringList dialogQLC31Functions_Screen_Official_Img::imageNames()
{
    // The position ties a name to its picture: name i goes with imagePath(i), so reordering this
    // list would relabel the pictures.
    return { tr("预设一"), tr("预设二"), tr("预设三"), tr("预设四"), tr("预设五"), tr("预设六"), tr("预设七"),
        tr("预设八"), tr("预设九"), tr("预设十") };
}

QString dialogQLC31Functions_Screen_Official_Img::GetSelectedImagePath() const
{
    // With no current entry the data is an invalid QVariant, and the result is an empty string.
    return comboBoxImgList->currentData().toString();
}

void dialogQLC31Functions_Screen_Official_Img::ShowSelectedImage()
{
    const QString path = GetSelectedImagePath();
    // QLabel does not own a movie set on it, so the old one is detached first, then stopped and
    // deleted; the label never points to a deleted movie.
    if (QMovie* movie = labelImgShow->movie()) {
        labelImgShow->setMovie(nullptr);
        movie->stop();
        delete movie;
    }
    // Clearing first means a picture that fails to load leaves an empty label instead of the
    // previous entry's picture.
    labelImgShow->clear();
    if (path.endsWith(".gif", Qt::CaseInsensitive)) {
        auto* movie = new QMovie(path, QByteArray(), labelImgShow);
        labelImgShow->setMovie(movie);
        movie->start();
        return;
    }
    QPixmap picture;
    if (picture.load(path)) {
        labelImgShow->setPixmap(picture);
    }
}
