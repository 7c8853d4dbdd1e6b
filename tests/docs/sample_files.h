// The sample files the documentation's examples work on, made from nothing but code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kavsol::docs {

// Fills `dir` with what the manuals list: pict.bmp (24-bit picture), tune.wav (8-bit mono
// sound), notes.txt (a text), tiny.txt (30 bytes), damaged.sol (a stored archive of
// notes.txt with one data byte changed) and the empty directory out. Every file carries the
// time stamp 1999-03-05 14:07:08, local time.
void WriteSampleFiles(const std::filesystem::path& dir);

// The pieces, for the tests of the generator itself.
std::string SamplePicture();
std::string SampleSound();
std::string SampleText();
// A stored archive of `data` under the 8.3 name `name`, with the given packed FAT time.
std::string StoredArchive(const std::string& data, const std::string& name, uint32_t fatTime);
// The archive's checksum register: CRC-32 without its final inversion.
uint32_t CrcRegister(const std::string& data);

}  // namespace kavsol::docs
