/*
 * Manages the output of a text export: works out folder, file name, path and identifier, owns the
 * one KTFile written to, and writes indented, formatted text. Opening comes first, then the
 * WriteLine calls, then CloseOutput to keep the result; discarding the output or destroying the
 * object before that aborts the file. The XAML variant takes a whole path or writes into memory
 * for the clipboard.
 */
#include "movie/KTExportData.h"

#include "foundation/KTFile.h"
#include "foundation/SafeSaveFile.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

KTExportData::KTExportData() = default;

KTExportData::~KTExportData() {
    // An output never closed was never finished: it is discarded and its target stays as it was.
    if (m_output) {
        m_output->Abort();
        delete m_output;
        m_output = nullptr;
    }
}

void KTExportData::CloseOutput() {
    if (m_output) {
        std::unique_ptr<KTFile> output(m_output);
        // Cleared before Close, so that if Close throws the file is still deleted once and the
        // destructor finds nothing to abort.
        m_output = nullptr;
        output->Close();
    }
}

void KTExportData::DiscardOutput() {
    if (m_output) {
        std::unique_ptr<KTFile> output(m_output);
        m_output = nullptr;
        output->Abort();
    }
}

void KTExportData::SetOutput(KTFile* output) {
    CloseOutput();
    m_output = output;
}

bool KTExportData::OpenOutputPath(const char*) {
    return false;
}

KTString KTExportData::MakeIdentifier(const char* name) {
    KTString id(name);
    id.ReplaceAnyOf(".\\\"/[]:;|=,?*+<>-", '_');
    return id;
}

bool KTExportData::OpenOutput(const char* folder, const char* name, const char* extension, bool create) {
    m_indent.Empty();
    m_indentLevel = 0;
    m_folder = folder;
    m_folder += '/';
    m_baseName = name;
    m_fileName = name;
    m_extension = extension;
    if (!m_extension.IsEmpty()) {
        m_fileName += '.';
        m_fileName += m_extension;
    }
    m_path = m_folder + m_fileName;
    m_identifier = MakeIdentifier(name);
    if (create) {
        // Too little memory answers false, while a failed open goes on to ThrowFileException; a
        // caller has to expect both.
        KTFile* file = new (std::nothrow) SafeSaveFile();
        if (!file)
            return false;
        SetOutput(file);
        KTFileException error;
        if (!file->Open(m_path, KTFile::modeCreate | KTFile::typeUtf8, &error)) {
            CloseOutput();
            ThrowFileException(error.m_cause, error.m_osError, m_path);
        }
        WriteByteOrderMark();
        m_output->Flush();
    }
    return true;
}

void KTExportData::Indent() {
    m_indent += '\t';
    ++m_indentLevel;
}

void KTExportData::Outdent() {
    const int at = m_indent.ReverseFind('\t');
    if (at >= 0)
        m_indent = m_indent.Left(at);
    if (m_indentLevel > 0)
        --m_indentLevel;
}

void KTExportData::WriteLine(const char* format, int indentChange, ...) {
    if (!m_output)
        return;
    // An outdent takes effect before the text and an indent after it, so an opening line and its
    // closing line stand at the same depth; values other than 1 and -1 change nothing.
    if (indentChange == -1)
        Outdent();
    KTString text;
    va_list args;
    va_start(args, indentChange);
    text.FormatV(format, args);
    va_end(args);
    for (int i = 0; i < m_indentLevel; ++i)
        m_output->Write("\t", 1);
    // No line end is added: the format has to bring its own.
    m_output->Write(text.GetString(), size_t(text.GetLength()));
    if (indentChange == 1)
        Indent();
}

void KTExportData::WriteByteOrderMark() {
    if (m_output) {
        static const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
        m_output->Write(bom, 3);
    }
}

bool KTXAMLExportData::OpenOutputPath(const char* path) {
    const KTString whole(path);
    int cut = whole.ReverseFind('\\');
    const int slash = whole.ReverseFind('/');
    if (slash > cut)
        cut = slash;
    const KTString folder = cut >= 0 ? whole.Left(cut) : KTString();
    const KTString file = whole.Mid(cut + 1);
    // Searched in the file part alone, so dots in folder names do not count, and the last one
    // decides: pic.v2.xaml gives the name pic.v2 and the extension xaml.
    const int dot = file.ReverseFind('.');
    if (dot >= 0)
        return OpenOutput(folder, file.Left(dot), file.Mid(dot + 1), true);
    return OpenOutput(folder, file, "xaml", true);
}

bool KTXAMLExportData::OpenOutput(const char* folder, const char* name, const char* extension, bool) {
    if (!KTExportData::OpenOutput(folder, name, extension, true))
        return false;
    m_identifierName = m_identifier;
    return true;
}

bool KTXAMLExportData::OpenClipboard() {
    m_baseName = "Clipboard";
    m_indent.Empty();
    m_indentLevel = 0;
    KTMemoryFile* file = new (std::nothrow) KTMemoryFile(32 * 1024);
    if (!file)
        return false;
    try {
        // Growing up front, before SetOutput, means that a failure here leaves the former output
        // in place.
        file->GrowFile(64 * 1024);
    } catch (KTException* e) {
        e->Delete();
        delete file;
        return false;
    }
    SetOutput(file);
    return true;
}
