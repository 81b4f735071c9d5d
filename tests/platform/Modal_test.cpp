// File and folder dialogs: the folder they start in.
#include "platform/Modal.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace bw;

TEST(ModalSeam, OnlyADrivePathStartsInTheHomeFolder)
{
    const QString home = QDir::homePath();
    struct Case { QString given; QString start; } cases[] = {
        {"/data/issue:2024", "/data/issue:2024"},
        {"/data/issue:2024/", "/data/issue:2024/"},
        {"/srv/a:b/c:", "/srv/a:b/c:"},
        {"ab:/x", "ab:/x"},
        {"/tmp", "/tmp"},
        {"", home},
        {"C:", home},
        {"c:\\", home},
        {"D:\\Журналы\\2024", home},
        {"C:/work", home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        QStringList seen;
        setModalHandler([&](ModalRequest& r) {
            seen << r.initialDir;
            return 0;
        });
        FileDialogOptions open;
        open.initialDir = c.given;
        ExecuteOpenDialog(open);
        FileDialogOptions save;
        save.initialDir = c.given;
        ExecuteSaveDialog(save);
        QString folder = c.given;
        SelectDirectory(QStringLiteral("Папка"), folder);
        setModalHandler({});
        EXPECT_EQ(seen, QStringList(3, c.start));
        EXPECT_EQ(folder, c.given);  // a cancelled folder dialog leaves the folder as it was
    }
}
