// The c command: the CRC-32 of any file, shown where its progress was.
#include "archive/crc.h"

#include "fileio/input_stream.h"
#include "shell/console.h"
#include "shell/messages.h"

namespace kavsol {

void ShowChecksum(const FileInfo& info) {
  ProgressStyle = kPercent;
  OpenInput(info, /*removeOnClose=*/false, /*showProgress=*/true, /*progressive=*/false,
            /*crcOn=*/true, Message(kMsgCrcLabel));
  while (!AtEnd()) Refill();  // every byte passes through the register
  // The register holds the complement of the standard value.
  Input.Crc = ~Input.Crc;
  CloseInput(true, "CRC = " + CrcText(Input.Crc));
}

Text CrcText(uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  Text text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<size_t>(i)] = kDigits[value & 0xFu];
    value >>= 4;
  }
  return text;
}

}  // namespace kavsol
