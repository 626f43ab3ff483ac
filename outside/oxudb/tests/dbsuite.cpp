/*
 * Parameterized tests drive the oxudb record layer against a database reached through
 * GetParam().connect, with m_db as the fixture's connection. CRecordRows builds one linked
 * patient, study, series, instance and waveform chain whose keys come from the counters and whose
 * UIDs hang under the database's UID root. Most tests save that chain inside a transaction, then
 * read it back through One or through the backend's raw Execute. The suites cover the schema, key
 * counters, rollback, queued saves and flush errors, code page conversion, query transaction
 * calls, waveform comparison, concurrent writers and lock waits, and a plain test checks UID
 * lengths.
 */
#include "dbsuite.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "oxudb/oxudbrows.h"
#include "oxudb/oxudbuidgen.h"
#include "oxudb/serverdb.h"
#include "oxudb/sqlquery.h"
#include "testsupport/testsupport.h"

namespace oxutest {
namespace {

// A failed Open is only a non-fatal expectation carrying the query's error. The first column comes
// back as text, so counts are compared as strings such as "0".
CString One(COxuDbConnect& db, const char* sql) {
    CSQLQuery q(&db);
    EXPECT_TRUE(q.Open(sql)) << q.GetLastError();
    return q.GetValue(0);
}

// A study with its patient, keys and UIDs, as the data manager makes them.
struct CRecordRows {
    // Keys are taken in the order study, series, instance, and each UID is built from them. On a
    // fresh database every key is 1, which gives root.1, root.1.1 and root.1.1.1 as
    // RecordRowsCommitAndReadBack expects.
    explicit CRecordRows(COxuDbConnect& db)
        : patient(&db), study(&db), series(&db), instance(&db), wave(&db) {
        COxuDbUIDGen uid(&db);
        patient.m_strPatientID = "P1";
        patient.m_strName = "DOE JOHN";
        patient.m_strSex = "M";
        study.m_nStudyKey = study.GetNextKey();
        study.m_strStudyUID = uid.GenStudyUID(study.m_nStudyKey);
        study.m_strPatientID = "P1";
        study.m_strStudyType = "EKG";
        series.m_nSeriesKey = series.GetNextKey();
        series.m_nStudyKey = study.m_nStudyKey;
        series.m_strSeriesUID = uid.GenSeriesUID(study.m_nStudyKey, series.m_nSeriesKey);
        series.m_strPatientID = "P1";
        series.m_nSeriesNumber = 1;
        instance.m_nInstanceKey = instance.GetNextKey();
        instance.m_nSeriesKey = series.m_nSeriesKey;
        instance.m_nStudyKey = study.m_nStudyKey;
        instance.m_strInstanceUID = uid.GenInstanceUID(study.m_nStudyKey, series.m_nSeriesKey,
                                                       instance.m_nInstanceKey);
        // Every chain gets this same file name and patient "P1"; tests that need distinct patients
        // overwrite the IDs after construction.
        instance.m_strFileName = "P1_202603040506.ekg";
        wave.m_nInstanceKey = instance.m_nInstanceKey;
        wave.m_strInstanceUID = instance.m_strInstanceUID;
        wave.m_nChannels = 12;
        // Because 7 is odd, i * 7 + 3 runs through all 256 byte values in every 256 bytes: i = 0
        // gives 3, i = 36 gives 255 and i = 219 gives 1536, which is 0 as a BYTE.
        wave.m_abyData.resize(120000);
        for (std::size_t i = 0; i < wave.m_abyData.size(); ++i)
            wave.m_abyData[i] = static_cast<BYTE>(i * 7 + 3);  // every byte value, also 0
    }
    // Saves parents before children and stops at the first Save that does not return a positive
    // value. The caller owns any transaction.
    bool Save() {
        return patient.Save() > 0 && study.Save() > 0 && series.Save() > 0 &&
               instance.Save() > 0 && wave.Save() > 0;
    }
    COxuDbPatient patient;
    COxuDbStudy study;
    COxuDbSeries series;
    COxuDbInstance instance;
    COxuDbWaveform wave;
};

TEST_P(DbSuite, SchemaHoldsVersionAndOneUidRoot) {
    EXPECT_EQ(One(m_db, "SELECT int_value FROM oxu_info WHERE name = 'version'"), "1");
    const CString strRoot = m_db.GetUidRoot();
    // rfind with position 0 returns 0 only when the root starts with "2.25.".
    EXPECT_EQ(strRoot.rfind("2.25.", 0), 0u) << strRoot;
    EXPECT_EQ(strRoot.size(), 30u);
    EXPECT_EQ(strRoot.find_first_not_of("0123456789.", 0), CString::npos);
    // A fresh fixture database holds no record rows in any of the five tables.
    for (const char* table : {"patient", "study", "series", "instance", "waveform"}) {
        CSQLQuery q(&m_db);
        EXPECT_TRUE(q.Open((std::string("SELECT COUNT(*) FROM ") + table).c_str())) << table;
        EXPECT_EQ(q.GetIntValue(0), 0) << table;
    }
    // Only a shared database can be reached by a second connection, so only then can the root be
    // compared across connections.
    if (GetParam().bShared) {
        // Connecting again keeps the root: it is made once per database.
        COxuDbConnect again;
        ASSERT_TRUE(GetParam().connect(again)) << again.GetLastError();
        EXPECT_EQ(again.GetUidRoot(), strRoot);
    }
}

TEST_P(DbSuite, KeysCountUpPerCounter) {
    // Counters are independent; an unknown counter name yields 0 instead of a key.
    EXPECT_EQ(m_db.TakeKey("study_key"), 1);
    EXPECT_EQ(m_db.TakeKey("study_key"), 2);
    EXPECT_EQ(m_db.TakeKey("series_key"), 1);
    EXPECT_EQ(m_db.TakeKey("no_such_counter"), 0);
    // Keys for several records in one statement, inside their transaction.
    ASSERT_TRUE(m_db.BeginTransaction());
    // TakeKeys returns the first key of the block: 3 reserves 3 to 7. After the rollback the
    // counter is back at 3. The committed block 4 to 8 leaves 9 as the next key.
    EXPECT_EQ(m_db.TakeKeys("study_key", 5), 3);
    ASSERT_TRUE(m_db.Rollback());
    EXPECT_EQ(m_db.TakeKey("study_key"), 3);  // the rollback gave them back
    ASSERT_TRUE(m_db.BeginTransaction());
    EXPECT_EQ(m_db.TakeKeys("study_key", 5), 4);
    ASSERT_TRUE(m_db.Commit());
    EXPECT_EQ(m_db.TakeKey("study_key"), 9);
}

TEST_P(DbSuite, RecordRowsCommitAndReadBack) {
    CRecordRows rows(m_db);
    ASSERT_TRUE(m_db.BeginTransaction());
    ASSERT_TRUE(rows.Save()) << rows.wave.GetLastError();
    ASSERT_TRUE(m_db.Commit());

    CSQLQuery q(&m_db);
    ASSERT_TRUE(q.Open("SELECT s.study_uid, s.study_type, i.instance_uid, i.file_name, "
                       "w.channels, w.wave_data FROM study s JOIN instance i ON "
                       "i.study_key = s.study_key JOIN waveform w ON w.instance_key = "
                       "i.instance_key"));
    ASSERT_EQ(q.GetRowCount(), 1);
    // The study key is 1 here, so its UID is the root plus ".1".
    EXPECT_EQ(q.GetValue("study_uid"), m_db.GetUidRoot() + ".1");
    EXPECT_EQ(q.GetValue("instance_uid"), m_db.GetUidRoot() + ".1.1.1");
    EXPECT_EQ(q.GetValue("study_type"), "EKG");
    EXPECT_EQ(q.GetValue("file_name"), "P1_202603040506.ekg");
    EXPECT_EQ(q.GetIntValue("channels"), 12);
    // Bytes of the waveform, read by the backend itself (no code page conversion).
    oxudb::CDbResult result;
    // The backend's Execute skips CSQLQuery's text conversion, so the 120000 bytes, zeros
    // included, are compared exactly.
    ASSERT_TRUE(m_db.GetDb()->Execute("SELECT wave_data FROM waveform", {}, &result));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][0],
              std::string(rows.wave.m_abyData.begin(), rows.wave.m_abyData.end()));
}

TEST_P(DbSuite, RollbackLeavesNoRow) {
    CRecordRows rows(m_db);
    ASSERT_TRUE(m_db.BeginTransaction());
    ASSERT_GT(rows.patient.Save(), 0);
    ASSERT_GT(rows.study.Save(), 0);
    // The same study again: the key is taken, the save fails and the record goes back.
    EXPECT_LE(rows.study.Save(), 0);
    EXPECT_FALSE(rows.study.GetLastError().empty());
    EXPECT_TRUE(m_db.Rollback());
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM patient"), "0");
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM study"), "0");
    // The connection serves the next record.
    CRecordRows next(m_db);
    ASSERT_TRUE(m_db.BeginTransaction());
    ASSERT_TRUE(next.Save());
    ASSERT_TRUE(m_db.Commit());
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM study"), "1");
}

// Rows sent without waiting for each answer: the good ones are in after the flush, a
// refused one shows there as the record's own fault.
TEST_P(DbSuite, QueuedRowsShowTheirFailureAtTheFlushAsADataError) {
    CRecordRows rows(m_db);
    ASSERT_TRUE(m_db.BeginTransaction());
    m_db.SetQueueing(TRUE);
    // With queueing on, a true Save only means the rows were queued; the answer comes at the
    // Flush.
    EXPECT_TRUE(rows.Save());
    EXPECT_TRUE(m_db.Flush()) << m_db.GetLastError();
    COxuDbStudy again = rows.study;  // the same key once more
    const bool bSent = again.Save() > 0;
    const bool bFlushed = m_db.Flush();
    // The refusal may show at the Save or at the Flush, so only both succeeding fails the test.
    EXPECT_FALSE(bSent && bFlushed);
    EXPECT_TRUE(m_db.IsDataError()) << m_db.GetLastError();
    // Queueing is switched off before the Rollback, so the rollback is sent at once.
    m_db.SetQueueing(FALSE);
    ASSERT_TRUE(m_db.Rollback());
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM study"), "0");

    CRecordRows next(m_db);
    ASSERT_TRUE(m_db.BeginTransaction());
    m_db.SetQueueing(TRUE);
    EXPECT_TRUE(next.Save());
    m_db.SetQueueing(FALSE);
    ASSERT_TRUE(m_db.Commit()) << m_db.GetLastError();  // the commit flushes first
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM waveform"), "1");
}

// Rows of kinds not yet sent in this session, queued behind a refused one, are skipped
// with it; the next transaction stores them all the same.
TEST_P(DbSuite, RowsQueuedBehindARefusedOneAreStoredByTheNextTransaction) {
    CRecordRows first(m_db);
    ASSERT_TRUE(first.patient.Save() > 0 && first.study.Save() > 0)  // not queued
        << m_db.GetLastError();
    ASSERT_TRUE(m_db.BeginTransaction());
    m_db.SetQueueing(TRUE);
    COxuDbStudy again = first.study;  // refused: its key is taken
    CRecordRows behind(m_db);
    // && short-circuits: the behind chain is queued only if the refused study's Save returned a
    // positive value.
    const bool bSent = again.Save() > 0 && behind.Save();
    EXPECT_FALSE(bSent && m_db.Flush());
    m_db.SetQueueing(FALSE);
    ASSERT_TRUE(m_db.Rollback());

    CRecordRows next(m_db);
    ASSERT_TRUE(m_db.BeginTransaction());
    m_db.SetQueueing(TRUE);
    EXPECT_TRUE(next.Save()) << m_db.GetLastError();
    m_db.SetQueueing(FALSE);
    ASSERT_TRUE(m_db.Commit()) << m_db.GetLastError();
    // Two studies: first's, stored outside the transaction, and next's; behind's rows went with
    // the rollback. Only next's waveform is stored.
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM study"), "2");
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM waveform"), "1");
}

TEST_P(DbSuite, PatientIsInsertedOnceAndUpdated) {
    // The same patient ID saved twice gives one row holding the later name.
    for (const char* name : {"DOE JOHN", "DOE JANE"}) {
        COxuDbPatient patient(&m_db);
        patient.m_strPatientID = "P7";
        patient.m_strName = name;
        ASSERT_GT(patient.Save(), 0) << patient.GetLastError();
    }
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM patient"), "1");
    EXPECT_EQ(One(m_db, "SELECT patient_name FROM patient"), "DOE JANE");
    COxuDbPatient empty(&m_db);
    // A patient without an ID is refused.
    EXPECT_LE(empty.Save(), 0);
}

TEST_P(DbSuite, TextsAreStoredAsUtf8AndReadInTheCodePage) {
    // For this scope, texts are taken and given back in CP1252; the raw read below shows the UTF-8
    // bytes actually stored.
    testsupport::CCodePageScope cp("CP1252");
    COxuDbPatient patient(&m_db);
    patient.m_strPatientID = "P\xE9";  // "Pé" in CP1252
    patient.m_strName = "M\xFCller";
    ASSERT_GT(patient.Save(), 0) << patient.GetLastError();
    oxudb::CDbResult result;
    ASSERT_TRUE(m_db.GetDb()->Execute("SELECT patient_id, patient_name FROM patient", {}, &result));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][0], "P\xC3\xA9");
    EXPECT_EQ(result.rows[0][1], "M\xC3\xBCller");
    CSQLQuery q(&m_db);
    // The $1 parameter is converted to UTF-8 before matching, and the result is converted back to
    // CP1252.
    ASSERT_TRUE(q.Open("SELECT patient_name FROM patient WHERE patient_id = $1", {"P\xE9"}));
    EXPECT_EQ(q.GetValue(0), "M\xFCller");
}

TEST_P(DbSuite, QueryTransactionCalls) {
    CSQLQuery q(&m_db);
    // CSQLQuery's transaction calls return 0 on success; Abort rolls back the patient saved
    // through m_db, so they share its transaction.
    EXPECT_EQ(q.BeginTrans(), 0);
    COxuDbPatient patient(&m_db);
    patient.m_strPatientID = "P2";
    ASSERT_GT(patient.Save(), 0);
    EXPECT_EQ(q.Abort(), 0);
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM patient"), "0");
    EXPECT_FALSE(q.Open("SELECT nothing FROM nowhere"));
    EXPECT_FALSE(q.GetLastError().empty());
    CSQLQuery none;
    // A query without a connection returns 1 from each transaction call.
    EXPECT_EQ(none.BeginTrans(), 1);
    EXPECT_EQ(none.Commit(), 1);
    EXPECT_EQ(none.Abort(), 1);
}

// The stored samples are compared where they lie, byte for byte.
TEST_P(DbSuite, AWaveformRowIsComparedWithTheBytesStored) {
    CRecordRows rows(m_db);
    ASSERT_TRUE(rows.Save()) << rows.wave.GetLastError();
    COxuDbWaveform probe(&m_db);
    probe.m_nInstanceKey = rows.wave.m_nInstanceKey;
    probe.m_abyData = rows.wave.m_abyData;
    // CompareStored returns 1 when the stored bytes match exactly.
    EXPECT_EQ(probe.CompareStored(), 1);
    probe.m_abyData.back() ^= 0x80;
    // Flipping the top bit of the last byte, a byte missing, and a key with no row all give 0.
    EXPECT_EQ(probe.CompareStored(), 0);
    probe.m_abyData = rows.wave.m_abyData;
    probe.m_abyData.pop_back();
    EXPECT_EQ(probe.CompareStored(), 0);
    probe.m_abyData = rows.wave.m_abyData;
    probe.m_nInstanceKey += 1;  // no such row
    EXPECT_EQ(probe.CompareStored(), 0);
    // A waveform built without a connection gives -1.
    EXPECT_EQ(COxuDbWaveform().CompareStored(), -1);
}

// Each thread uses only its own connection. A failed record is rolled back and counted, so any
// collision shows as a failure or a wrong count.
TEST_P(DbWriters, KeysOfConcurrentWritersNeverCollide) {
    constexpr int kWriters = 4, kRecords = 25;
    std::vector<std::unique_ptr<COxuDbConnect>> connections;
    for (int i = 0; i < kWriters; ++i) {
        connections.push_back(std::make_unique<COxuDbConnect>());
        ASSERT_TRUE(GetParam().connect(*connections.back()));
    }
    std::atomic<int> nFailed{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int r = 0; r < kRecords; ++r) {
                CRecordRows rows(*connections[w]);
                // Patient IDs W0 to W3: each writer's 25 patient saves update one row, leaving
                // kWriters patient rows.
                rows.patient.m_strPatientID = "W" + std::to_string(w);
                rows.study.m_strPatientID = rows.series.m_strPatientID = rows.patient.m_strPatientID;
                if (!connections[w]->BeginTransaction() || !rows.Save() ||
                    !connections[w]->Commit()) {
                    connections[w]->Rollback();
                    ++nFailed;
                }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(nFailed, 0);
    const int nTotal = kWriters * kRecords;
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM study"), std::to_string(nTotal));
    // 100 distinct instance UIDs prove that no two connections took the same key triple.
    EXPECT_EQ(One(m_db, "SELECT COUNT(DISTINCT instance_uid) FROM waveform"),
              std::to_string(nTotal));
    EXPECT_EQ(One(m_db, "SELECT COUNT(*) FROM patient"), std::to_string(kWriters));
}

// A writer that waits for another's lock gives up at the busy time-out with the
// database's reason, and at once when it is interrupted (a server that stops).
TEST_P(DbWriters, AWaitForAnotherWritersLockEndsAtTheBusyTimeOutOrAtAnInterrupt) {
    // Connected first: connecting writes too (the schema's rows).
    COxuDbConnect holder, timed, interrupted;
    // Time-outs are set before connecting. The interrupted writer's 60 s time-out exceeds the 10 s
    // bound, so only the Interrupt can end its wait in time.
    timed.SetBusyTimeout(300);
    interrupted.SetBusyTimeout(60000);
    for (COxuDbConnect* p : {&holder, &timed, &interrupted})
        ASSERT_TRUE(GetParam().connect(*p)) << p->GetLastError();
    ASSERT_TRUE(holder.BeginTransaction());
    // Until the holder rolls back, its transaction keeps the counter's row locked, so other
    // writers' TakeKey must wait.
    ASSERT_GT(holder.TakeKey("study_key"), 0);  // the counter's row is held until the end
    for (COxuDbConnect* p : {&timed, &interrupted}) {
        const bool bInterrupt = p == &interrupted;
        // For the timed writer this thread returns at once. For the other it interrupts after 300
        // ms, from outside the waiting thread.
        std::thread interrupt([&] {
            if (!bInterrupt)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            p->Interrupt(TRUE);
        });
        const auto start = std::chrono::steady_clock::now();
        const bool bTaken = p->BeginTransaction() && p->TakeKey("study_key") > 0;
        const auto waited = std::chrono::steady_clock::now() - start;
        interrupt.join();
        EXPECT_FALSE(bTaken) << bInterrupt;
        EXPECT_LT(waited, std::chrono::seconds(10)) << bInterrupt;
        if (!bInterrupt) {
            // Only the time-out is required to name the lock in its error.
            EXPECT_NE(p->GetLastError().find("lock"), std::string::npos) << p->GetLastError();
        }
        EXPECT_FALSE(p->IsDataError()) << p->GetLastError();  // the database's, not a record's
        p->Rollback();
        // Clearing the interrupt lets the later TakeKey calls on this connection run.
        p->Interrupt(FALSE);
    }
    holder.Rollback();
    // Both work again once the other writer is done.
    EXPECT_EQ(timed.TakeKey("study_key"), 1) << timed.GetLastError();
    EXPECT_EQ(interrupted.TakeKey("study_key"), 2) << interrupted.GetLastError();
}

}  // namespace

TEST(UidGen, UidsStayWithin64Characters) {
    const CString strRoot = COxuDbUIDGen::MakeRoot();
    EXPECT_EQ(strRoot.size(), 30u);
    // Each MakeRoot call gives a new root.
    EXPECT_NE(COxuDbUIDGen::MakeRoot(), strRoot);
    COxuDbUIDGen uid(strRoot);
    EXPECT_EQ(uid.GenStudyUID(12), strRoot + ".12");
    EXPECT_EQ(uid.GenSeriesUID(12, 3), strRoot + ".12.3");
    EXPECT_EQ(uid.GenInstanceUID(12, 3, 4), strRoot + ".12.3.4");
    const std::int64_t nBig = 9999999999;  // ten digits each still fit
    // 30 root characters, three dots and 3 × 10 digits make 63, within 64. Twelve digits in the
    // first key make 65, so the result is empty.
    EXPECT_EQ(uid.GenInstanceUID(nBig, nBig, nBig).size(), 63u);
    EXPECT_EQ(uid.GenInstanceUID(nBig * 100, nBig, nBig), "");
    // Key 0 and a generator without a root both give an empty UID.
    EXPECT_EQ(uid.GenStudyUID(0), "");
    EXPECT_EQ(COxuDbUIDGen().GenStudyUID(1), "");
}

}  // namespace oxutest
