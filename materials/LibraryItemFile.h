#pragma once
// Reading a library item from its file on first use. A gallery file holds the archive record of one
// object and nothing else (no header, no class tag), as CNamedObject::SaveAs writes it: the record is
// read into a fresh object of the item's class. Failures raise the file or archive exception and free
// the fresh object, so the item that asked is left as it was.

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
    T* item = new T;
    item->EnableUndo();
    try {
        KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
        ar.m_strFileName = path;
        item->Serialize(ar);
        ar.Close();
        file.Close();
        return item;
    } catch (...) {
        delete item;
        file.Abort();
        throw;
    }
}
