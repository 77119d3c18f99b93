/*
 * Runs Qt file dialogs as coroutines. Each picker fills a FileDialogSetup and awaits
 * runFileDialog(), which opens the dialog, suspends until it ends and returns the chosen paths,
 * with an empty list standing for a cancel. The pickers then turn that list into their own result:
 * one checked path, a list of prepared pictures, or a save path.
 */
#include "widgets/platform_dialogs/desktop_file_picker.h"

#include "widgets/platform_dialogs/dialog_plugins.h"

#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QFileDialog>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

// Types kept in coroutine frames are named outside an anonymous namespace.
namespace DesktopFileDialogs {

// The defaults describe picking one existing file; pickImages() and pickSaveFile() override the
// modes they need.
struct FileDialogSetup {
    QString title;
    QString filter;
    QString folder;
    QString suggestedName;
    QFileDialog::FileMode mode = QFileDialog::ExistingFile;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
};

// Ends once a dialog finished or was destroyed with its parent before it could finish.
class FileDialogWait : public QObject
{
    Q_OBJECT
public:
    explicit FileDialogWait(QFileDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, &FileDialogWait::ended);
        // A dialog deleted along with its parent may never emit finished(), which would leave the
        // coroutine suspended for good. Its destruction is therefore reported as a rejection.
        connect(dialog, &QObject::destroyed, this, [this] { Q_EMIT ended(QDialog::Rejected); });
    }
Q_SIGNALS:
    void ended(int result);
};

// The chosen paths; empty when cancelled.
QCoro::Task<QStringList> runFileDialog(FileDialogSetup setup)
{
    // The parent window owns the dialog and may delete it during the wait; the QPointer then turns
    // null instead of dangling.
    QPointer<QFileDialog> dialog(new QFileDialog(platformDialogParent(), setup.title, setup.folder, setup.filter));
    FileDialogWait wait(dialog.data());
    dialog->setObjectName(QStringLiteral("platformFileDialog"));
    dialog->setFileMode(setup.mode);
    dialog->setAcceptMode(setup.accept);
    if (!setup.suggestedName.isEmpty())
        dialog->selectFile(setup.suggestedName);
    dialog->open();
    const int result = co_await qCoro(&wait, &FileDialogWait::ended);
    // After the wait the dialog must be checked before it is touched, since `ended` also fires on
    // its destruction.
    if (!dialog)
        co_return QStringList();
    // The paths are read while the dialog still exists. A cancelled dialog can still report a
    // selection, such as the suggested name, so the result code decides whether they count.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return QStringList();
    co_return chosen;
}

// Builds a Qt name filter: "Pictures" with "JPG" and "png" gives "Pictures (*.jpg *.png)". Without
// extensions the filter is empty and restricts nothing.
QString fileDialogFilter(const QString &label, const QStringList &extensions)
{
    if (extensions.isEmpty())
        return QString();
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension.toLower());
    return QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
}

} // namespace DesktopFileDialogs

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickFile(QString title, QStringList extensions)
{
    DesktopFileDialogs::FileDialogSetup setup;
    setup.title = title;
    setup.filter = DesktopFileDialogs::fileDialogFilter(QStringLiteral("Files"), extensions);
    const QStringList chosen = co_await DesktopFileDialogs::runFileDialog(setup);
    if (chosen.isEmpty())
        co_return std::nullopt;
    const QString path = chosen.first();
    // The filter only guides the dialog: a typed name can still be of any type.
    if (!extensions.isEmpty()) {
        const QString extension = PickedImages::extensionOf(path);
        bool accepted = false;
        // Case is ignored, so an allowed "pdf" accepts a file whose extension is "PDF". With "csv"
        // and "xlsx" allowed, the error below reads "Choose a .csv, .xlsx file."
        for (const QString &allowed : extensions)
            accepted = accepted || allowed.compare(extension, Qt::CaseInsensitive) == 0;
        if (!accepted)
            throw std::runtime_error(QStringLiteral("This type of file cannot be used here. Choose a .%1 file.")
                                         .arg(extensions.join(QStringLiteral(", ."))).toStdString());
    }
    co_return path;
}

QCoro::Task<QStringList> DesktopFilePicker::pickImages(QString title, int maxDimension)
{
    DesktopFileDialogs::FileDialogSetup setup;
    setup.title = title;
    setup.mode = QFileDialog::ExistingFiles;
    QStringList pictureTypes;
    pictureTypes << QStringLiteral("jpg") << QStringLiteral("jpeg") << QStringLiteral("png") << QStringLiteral("webp")
                 << QStringLiteral("bmp");
    setup.filter = DesktopFileDialogs::fileDialogFilter(QStringLiteral("Pictures"), pictureTypes);
    const QStringList chosen = co_await DesktopFileDialogs::runFileDialog(setup);
    QStringList prepared;
    // Each path is prepared in the order the dialog returned it. After a cancel the loop has
    // nothing to do and the result is an empty list.
    for (const QString &path : chosen)
        prepared.append(PickedImages::prepare(path, maxDimension));
    co_return prepared;
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickSaveFile(FileSaveRequest request)
{
    DesktopFileDialogs::FileDialogSetup setup;
    setup.title = request.title;
    setup.filter = request.filter;
    setup.folder = request.startFolder;
    if (setup.folder.isEmpty())
        setup.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    setup.suggestedName = request.suggestedName;
    // AnyFile lets the user name a file that does not exist yet, which ExistingFile would refuse.
    setup.mode = QFileDialog::AnyFile;
    setup.accept = QFileDialog::AcceptSave;
    const QStringList chosen = co_await DesktopFileDialogs::runFileDialog(setup);
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

#include "desktop_file_picker.moc"
