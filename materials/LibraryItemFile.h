#pragma once
// Reading a library item from its file on first use: the file holds one class-tagged object, which must
// be of the item's class. Failures raise the file or archive exception (the archive frees what it made),
// so the item that asked is left as it was.

#include <cerrno>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/KTString.h"

// A new T read from the file (undo-enabled, unreferenced); the caller frees it.
template <class T> T* ReadLibraryItemFile(const KTString& path) {
    KTFile file;
    if (path.IsEmpty() || !file.Open(path, KTFile::typeBinary | KTFile::modeRead))
        ThrowFileException(KTFileException::fileNotFound, errno, path);
    try {
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        ar.m_strFileName = path;
        T* item = static_cast<T*>(ar.ReadObject(KT_RUNTIME_CLASS(T)));
        if (!item)
            ThrowArchiveException(KTArchiveException::badClass, path);
        ar.Close();
        file.Close();
        return item;
    } catch (KTArchiveException*) {
        file.Abort();
        throw;
    }
}
