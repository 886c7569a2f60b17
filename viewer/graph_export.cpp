/*
 * Renders five graph setups into images of the requested size and saves each as a PNG. The size
 * and folder are checked before any drawing, and the first failure ends the run with a message in
 * `error`. Images saved before a failure stay on disk.
 */
#include "viewer/graph_export.h"

#include <QImage>
#include <QString>
#include <filesystem>
#include <system_error>

#include "viewer/graph_setups.h"
#include "viewer/qt_canvas.h"

namespace tally {

bool ExportGraphs(const std::string& dir, int width, int height, const tResultSet& results, std::string& error) {
    error.clear();
    if (width < 1 || height < 1 || width > kExportMaxSide || height > kExportMaxSide) {
        error = "Image size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range (1 to " +
                std::to_string(kExportMaxSide) + ")";
        return false;
    }
    const std::filesystem::path folder(dir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // An existing folder is not an error for create_directories; the second test confirms that the
    // path really is a folder.
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        error = "Cannot create folder " + dir;
        return false;
    }

    tGraphSetups setups;
    InitGraphSetups(setups, results);
    ApplyFixRange(setups, false);

    struct Item {
        // Points into `setups`, which must outlive the list.
        const tGraphSetup* setup;
        const char* file;
    };
    const Item items[] = {{&setups.gX, "X.png"},
                          {&setups.gY, "Y.png"},
                          {&setups.gdXY, "dXY.png"},
                          {&setups.gH, "H.png"},
                          {&setups.gTTF, "TTF.png"}};
    for (const Item& item : items) {
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull()) {
            error = "Cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " image";
            return false;
        }
        image.fill(Qt::white);
        {
            // DrawGraph writes its Y limits back, so it works on a copy. The inner block also ends
            // the canvas's life before the image is saved.
            tGraphSetup copy = *item.setup;
            QtCanvas canvas(image);
            DrawGraph(canvas, copy, width, height, GraphStartRound(copy, kScrollStartPosition, kScrollMax));
        }
        const std::string path = (folder / item.file).string();
        if (!image.save(QString::fromStdString(path), "PNG")) {
            error = "Cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace tally
