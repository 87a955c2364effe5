// A record's bytes: read back as written, refused when cut, grown or out of bounds.
#include "league/record.h"

#include <gtest/gtest.h>

#include <string>

#include "league/rules_fingerprint.h"

namespace {

using league::Answer;
using league::AnswerKind;
using league::Record;

// The answers hold both end cells of the board, (0,0) and (7,5), and two kinds that carry no
// cells. RefusesWhatNoRecordHolds changes the first answer's bytes as those of a move, so a move
// has to stay first in the list.
Record sample_record() {
    Record record;
    record.league = 7;
    record.season = 3;
    record.rules = league::RULES_FINGERPRINT;
    record.board = 2;
    record.sequence = 41;
    record.date = 1798761600;
    record.seed = 0xDEADBEEF;
    record.total = 1234;
    record.level = 3;
    record.alias = "Zo\x82";
    record.answers = {Answer{AnswerKind::move, {{0, 0}, {1, 1}}}, Answer{AnswerKind::go_on, {}},
                      Answer{AnswerKind::move, {{7, 5}, {6, 4}}}, Answer{AnswerKind::stop, {}}};
    return record;
}

TEST(Record, ReadsBackWhatWasSigned) {
    const league::KeyPair pair = league::make_key_pair();
    const auto bytes = league::signed_record_bytes(sample_record(), pair.secret_key);
    ASSERT_TRUE(bytes);
    const auto read = league::read_record(*bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->record, sample_record());
    EXPECT_EQ(read->body, *league::record_body(sample_record()));
    EXPECT_TRUE(league::signed_by(*read, pair.public_key));
    EXPECT_FALSE(league::signed_by(*read, league::make_key_pair().public_key));
}

TEST(Record, ARecordCutShortOrGrownIsNoRecord) {
    const league::KeyPair pair = league::make_key_pair();
    const std::string bytes = *league::signed_record_bytes(sample_record(), pair.secret_key);
    // Tries every shorter length, 0 included, so a cut inside any field or inside the signature
    // has to be noticed.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(league::read_record(bytes.substr(0, size))) << size;
    }
    // One zero byte past the end is enough to refuse, so a record has to fill its bytes exactly.
    EXPECT_FALSE(league::read_record(bytes + '\0'));
}

TEST(Record, BoundsAreKeptBothWays) {
    Record record = sample_record();
    record.alias = std::string(league::MAX_ALIAS + 1, 'a');
    EXPECT_FALSE(league::record_body(record));
    record = sample_record();
    record.answers.assign(league::MAX_ANSWERS + 1, Answer{AnswerKind::go_on, {}});
    EXPECT_FALSE(league::record_body(record));
    // Shrinks the list from one answer too many to exactly the bound, which must still be written
    // and read.
    record.answers.resize(league::MAX_ANSWERS);
    const league::KeyPair pair = league::make_key_pair();
    const auto largest = league::signed_record_bytes(record, pair.secret_key);
    ASSERT_TRUE(largest);
    EXPECT_TRUE(league::read_record(*largest));
    // With an alias of MAX_ALIAS bytes a full list of moves would come to exactly
    // MAX_RECORD_BYTES; the alias here is shorter, so the difference is taken off.
    record.answers.assign(league::MAX_ANSWERS, Answer{AnswerKind::move, {{0, 0}, {1, 0}}});
    EXPECT_EQ(league::signed_record_bytes(record, pair.secret_key)->size(),
              league::MAX_RECORD_BYTES - league::MAX_ALIAS + record.alias.size());
    record.answers = {Answer{AnswerKind::move, {{8, 0}, {1, 0}}}};
    EXPECT_FALSE(league::record_body(record)) << "a move off the board";
}

// Bytes of a good record changed so that they say something no record says.
TEST(Record, RefusesWhatNoRecordHolds) {
    const std::string body = *league::record_body(sample_record());
    // read_record does not check the signature, so 64 filler bytes will do here; signed_by is the
    // separate step that checks it.
    const std::string signature(64, 's');
    // The fixed bytes end with one for the alias's size and two for the count of answers, and the
    // alias stands between them. With the three-byte alias, count_at is alias_size + 4, the first
    // answer's kind is at count_at + 2 and its first cell at count_at + 3.
    const std::size_t alias_size = league::RECORD_FIXED_BYTES - 3;
    const std::size_t count_at = alias_size + 1 + sample_record().alias.size();
    struct Case {
        const char* why;
        std::size_t at;
        char byte;
    };
    // Cells are numbered 0 to 47 on the board of 8 by 6, so 48 is the first byte that names none.
    for (const Case& c :
         {Case{"another kind of file", 0, 'X'}, Case{"an alias of 13", alias_size, 13},
          Case{"more answers than bytes", count_at, 100},
          Case{"an answer of no kind", count_at + 2, 4},
          Case{"a cell off the board", count_at + 3, 48}}) {
        std::string bytes = body + signature;
        bytes[c.at] = c.byte;
        EXPECT_FALSE(league::read_record(bytes)) << c.why;
    }
    // The unchanged bytes are read, so each refusal above comes from its one changed byte and not
    // from the filler signature.
    EXPECT_TRUE(league::read_record(body + signature));
}

}  // namespace
