/*
 * Turns a packet into one flat run of bytes and back, and names the file it travels in.
 * packet_bytes writes the header, the record count, each record behind its length, and an end
 * mark, asking fits before each record goes in. read_packet walks the same layout and gives a
 * packet only when the bytes end exactly at the end mark. Records pass through as opaque bytes;
 * neither direction looks inside them.
 */
#include "league/packet.h"

#include <cstdio>

namespace league {
namespace {

constexpr std::string_view PACKET_MAGIC = "TLP1";
constexpr std::string_view PACKET_END = "TLPE";

// Writes the low byte first whatever the machine's own order, so 1024 goes out as 00 04 00 00.
void put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

void put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFFu);
    out += static_cast<char>(value >> 8);
}

// The caller must know that four bytes stand at `at`; nothing is checked here. Going through
// unsigned char keeps a byte of 0x80 or more from spreading its sign over the higher bits.
std::uint32_t get32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

}  // namespace

// `count` is the number before the new record, so 1023 still passes and 1024 does not. Room for
// the end mark is held back here, which lets packet_bytes append it without another check.
bool fits(std::size_t bytes, std::size_t count, std::size_t record_bytes) {
    return count < MAX_PACKET_RECORDS && record_bytes <= MAX_RECORD_BYTES &&
           bytes + RECORD_LENGTH_BYTES + record_bytes + PACKET_END_BYTES <= MAX_PACKET_BYTES;
}

std::optional<std::string> packet_bytes(const Packet& packet) {
    std::string out(PACKET_MAGIC);
    put16(out, packet.header.league);
    put32(out, packet.header.season);
    out.append(reinterpret_cast<const char*>(packet.header.rules.data()),
               packet.header.rules.size());
    put32(out, packet.header.from);
    put32(out, packet.header.to);
    put32(out, static_cast<std::uint32_t>(packet.records.size()));
    std::size_t count = 0;
    for (const std::string& record : packet.records) {
        // A list of more than 1024 records fails here at the 1025th, so the count already written
        // above never leaves with a wrong value.
        if (!fits(out.size(), count, record.size())) {
            return std::nullopt;
        }
        put32(out, static_cast<std::uint32_t>(record.size()));
        out += record;
        ++count;
    }
    out += PACKET_END;
    return out;
}

std::optional<Packet> read_packet(std::string_view bytes, std::string& problem) {
    if (bytes.size() > MAX_PACKET_BYTES) {
        problem = "larger than a packet may be";
        return std::nullopt;
    }
    // The reads at fixed offsets below rely on this check: 54 header bytes and 4 end bytes make 58
    // the least.
    if (bytes.size() < PACKET_HEADER_BYTES + PACKET_END_BYTES ||
        bytes.substr(0, PACKET_MAGIC.size()) != PACKET_MAGIC) {
        // Compares only as much of the mark as there are bytes: "TL" or nothing at all is cut
        // short, "XY" is not a packet.
        problem = bytes.substr(0, PACKET_MAGIC.size()) == PACKET_MAGIC.substr(0, bytes.size())
                      ? "cut short"
                      : "not a packet";
        return std::nullopt;
    }
    Packet packet;
    PacketHeader& header = packet.header;
    header.league = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[4]) |
                                               static_cast<unsigned char>(bytes[5]) << 8);
    header.season = get32(bytes, 6);
    for (std::size_t i = 0; i < header.rules.size(); ++i) {
        header.rules[i] = static_cast<std::uint8_t>(bytes[10 + i]);
    }
    header.from = get32(bytes, 42);
    header.to = get32(bytes, 46);
    const std::uint32_t count = get32(bytes, 50);
    // Must come before the reserve below, or the count in the bytes would decide how much memory
    // is taken.
    if (count > MAX_PACKET_RECORDS) {
        problem = "more records than a packet holds";
        return std::nullopt;
    }
    std::size_t at = PACKET_HEADER_BYTES;
    packet.records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // `at` never passes the end of the bytes, as each step forward is checked first, so this
        // subtraction cannot wrap.
        if (bytes.size() - at < RECORD_LENGTH_BYTES) {
            problem = "cut short";
            return std::nullopt;
        }
        const std::uint32_t length = get32(bytes, at);
        at += RECORD_LENGTH_BYTES;
        if (length > MAX_RECORD_BYTES) {
            problem = "a record larger than a record may be";
            return std::nullopt;
        }
        if (bytes.size() - at < length) {
            problem = "cut short";
            return std::nullopt;
        }
        packet.records.emplace_back(bytes.substr(at, length));
        at += length;
    }
    if (bytes.size() - at < PACKET_END_BYTES) {
        problem = "cut short";
        return std::nullopt;
    }
    if (bytes.substr(at, PACKET_END_BYTES) != PACKET_END || at + PACKET_END_BYTES != bytes.size()) {
        problem = "bytes beyond its records";
        return std::nullopt;
    }
    return packet;
}

std::string packet_file_name(std::uint32_t from, std::uint32_t to, std::uint64_t first) {
    // The widths are minimums, not limits: at their longest the numbers take 10, 10 and 20 digits,
    // 42 characters with the dashes. Boards 7 and 12 with first record 345 give
    // 00007-00012-000000000345.tlp.
    char name[64];
    std::snprintf(name, sizeof name, "%05u-%05u-%012llu", from, to,
                  static_cast<unsigned long long>(first));
    return std::string(name) + std::string(PACKET_SUFFIX);
}

}  // namespace league
