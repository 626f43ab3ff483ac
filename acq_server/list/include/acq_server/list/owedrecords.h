#pragma once
// Work the server owes records it took but could not finish, kept on disk beside the list
// file: one marker per record in the hidden folder ".FQarServer.owed" of the working folder,
// written the maildir way (whole under a temporary name, synced, then given its name, the
// folder synced), so that no stop, kill or power cut loses one and no reader sees half of
// one. Two steps are owed:
//   LIST     the record lies in its place and its device was answered, but the list file
//            could not be written: it is entered there (before any later record) once it
//            can be, at the latest by the next start; then its conversions follow as any
//            listed record's do;
//   CONVERT  the record is listed, but an output of its conversions could not be written (a
//            full disk): its conversions run again until every output is made.
// A marker is named after the record's path and its step, so a record owes a step once
// (written again, the marker is replaced) and the two steps, worked on different threads,
// never touch each other's marker. It holds "KEY=value" lines: KIND, ID, TIME (the record's
// arrival, seconds since 1970) and PATH; line breaks in a value are written as blanks, as
// the list file writes them.
//
// The folder is the server's own: a link (or anything but a folder) standing under its name
// is never followed, read or written through (told once in the log); the markers then go
// to a real folder ".FQarServer.owed.real" beside it, and both folders are read.
#include <ctime>
#include <string>
#include <vector>

struct COwedRecord {
    enum EStep { kList, kConvert };
    EStep nStep = kList;
    int nKind = 0;  // 1 ECG, 2 spirometry or another file
    std::string strPatientID;
    std::time_t tArrival = 0;
    std::string strPath;
    // The marker's file name as Scan found it (in either folder); empty: the name its path
    // and step give.
    std::string strFile;
};

class COwedRecords {
public:
    static constexpr const char* kFolderName = ".FQarServer.owed";
    static constexpr const char* kBesideName = ".FQarServer.owed.real";

    explicit COwedRecords(const std::string& strWorkingFolder);
    // Where markers are written: the folder of that name, or the one beside it while
    // something else than a real folder stands under that name.
    std::string Folder() const;

    // Writes the record's marker durably; 0, else the system's error number.
    int Keep(const COwedRecord& owed) const;
    // Whether a marker of that step stands for the record.
    bool Has(const std::string& strPath, COwedRecord::EStep nStep) const;
    // The markers of a step, in the order they were written. A temporary file that a killed
    // writer left is removed once it is an hour old.
    std::vector<COwedRecord> Scan(COwedRecord::EStep nStep) const;
    // The record owes that step no more: its marker goes, whatever its name, from both folders.
    void Remove(const COwedRecord& owed) const;

private:
    std::string MarkerName(const std::string& strRecordPath, COwedRecord::EStep nStep) const;

    std::string m_strWorkingFolder, m_strFolder, m_strBeside;
};
