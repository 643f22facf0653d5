#include "uefi_stub/options.h"

#include "support/char_class.h"
#include "support/text.h"
#include "uefi_stub/console.h"
#include "uefi_stub/graphics_request.h"
#include "uefi_stub/pool_block.h"

#include <string_view>

namespace orvex {
namespace {

char* skip_blanks(char* position) {
    while (is_of_class(*position, CHAR_WHITESPACE))
        ++position;
    return position;
}

bool list_has_item(const char* list, const char* item) {
    for (; *list != '\0'; list = next_item(list)) {
        if (const char* rest = list; take_prefix(rest, item) && is_end_of_item(rest))
            return true;
    }
    return false;
}

void apply_efi_items(const char* list) {
    option_flags& flags = boot_option_flags;
    flags.flag_nochunk |= list_has_item(list, "nochunk");
    flags.flag_novamap |= list_has_item(list, "novamap");
    flags.flag_cleared_by_efi = false;
    flags.flag_disable_early_pci_dma |= list_has_item(list, "disable_early_pci_dma");
    flags.flag_disable_early_pci_dma &= !list_has_item(list, "no_disable_early_pci_dma");
    if (list_has_item(list, "debug"))
        console_log_level = DEBUG_LOG_LEVEL;
}

void apply_parameter(std::string_view parameter, const char* value) {
    if (parameter == "nokaslr")
        boot_option_flags.flag_nokaslr = true;
    else if (parameter == "quiet")
        console_log_level = QUIET_LOG_LEVEL;
    else if (parameter == "noinitrd")
        boot_option_flags.flag_noinitrd = true;
    else if (parameter == "efi" && value != nullptr)
        apply_efi_items(value);
    else if (parameter == "video" && value != nullptr && take_prefix(value, "efifb:"))
        parse_graphics_request(value);
}

} // namespace

option_flags boot_option_flags;

char* split_next_param(char* position, const char*& parameter, const char*& value) {
    const bool starts_quoted = *position == '"';
    char* const start = starts_quoted ? position + 1 : position;

    char* separator = nullptr;
    char* end = start;
    for (bool in_quotes = starts_quoted; *end != '\0' && (in_quotes || !is_of_class(*end, CHAR_WHITESPACE)); ++end) {
        if (*end == '=' && end != start && separator == nullptr)
            separator = end;
        in_quotes ^= *end == '"';
    }

    parameter = start;
    value = nullptr;
    const bool value_is_quoted = separator != nullptr && separator[1] == '"';
    if (separator != nullptr) {
        *separator = '\0';
        value = value_is_quoted ? separator + 2 : separator + 1;
    }
    if ((starts_quoted || value_is_quoted) && end != start && end[-1] == '"')
        end[-1] = '\0';
    if (*end != '\0')
        *end++ = '\0';
    return skip_blanks(end);
}

efi_status parse_boot_options(const char* command_line) {
    if (command_line == nullptr)
        return EFI_SUCCESS;

    // Splitting writes into the text, and the kernel must get the line whole.
    const std::size_t length = strnlen(command_line, LONGEST_COMMAND_LINE);
    pool_block<char> copy;
    if (const auto status = copy.allocate(memory_type::loader_data, length + 1); status != EFI_SUCCESS)
        return status;
    std::memcpy(copy.get(), command_line, length);
    copy.get()[length] = '\0';

    for (char* position = skip_blanks(copy.get()); *position != '\0';) {
        const char* parameter = nullptr;
        const char* value = nullptr;
        position = split_next_param(position, parameter, value);
        if (value == nullptr && std::strcmp(parameter, "--") == 0)
            break;
        apply_parameter(parameter, value);
    }
    return EFI_SUCCESS;
}

} // namespace orvex
