// File names between the core and Qt. The core holds a name as the system
// gives it: UTF-8 from the wide APIs on Windows, the bytes as given
// elsewhere. Qt's own 8-bit file-name encoding is the ANSI code page on
// Windows, which cannot name every file, so it serves only the other
// systems.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace tally {

inline QString FileNameToQt(const std::string& name) {
#ifdef _WIN32
    return QString::fromStdString(name);
#else
    return QFile::decodeName(QByteArray::fromStdString(name));
#endif
}

inline std::string FileNameFromQt(const QString& name) {
#ifdef _WIN32
    return name.toStdString();
#else
    return QFile::encodeName(name).toStdString();
#endif
}

}  // namespace tally
