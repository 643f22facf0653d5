#include "uefi_stub/graphics_mode.h"

#include "uefi_stub/console.h"
#include "uefi_stub/key_wait.h"
#include "uefi_stub/pixel_format.h"
#include "uefi_stub/pool_block.h"

#include <optional>
#include <utility>

namespace orvex {
namespace {

using mode_information = efi_graphics_mode_information;

constexpr std::uint32_t TEN_SECONDS = 10'000'000;

std::optional<mode_information> query_mode(efi_graphics_output_protocol& output, std::uint32_t number) {
    efi_uintn size = 0;
    mode_information* info = nullptr;
    if (output.query_mode(&output, number, &size, &info) != EFI_SUCCESS)
        return std::nullopt;
    return *pool_block(info);
}

// Nothing for a mode that there is no point in switching to.
std::optional<mode_information> query_other_usable_mode(efi_graphics_output_protocol& output, std::uint32_t number) {
    const auto mode = number != output.mode->mode ? query_mode(output, number) : std::nullopt;
    return mode && is_usable(*mode) ? mode : std::nullopt;
}

std::uint32_t select_numbered_mode(efi_graphics_output_protocol& output, std::uint32_t number) {
    const std::uint32_t current = output.mode->mode;
    if (number == current)
        return current;
    if (number >= output.mode->max_mode) {
        log_message(LEVEL_ERROR "ERROR: Requested mode is invalid\n");
        return current;
    }
    const auto mode = query_mode(output, number);
    if (!mode) {
        log_message(LEVEL_ERROR "ERROR: Couldn't get mode information\n");
        return current;
    }
    if (!is_usable(*mode)) {
        log_message(LEVEL_ERROR "ERROR: Invalid PixelFormat\n");
        return current;
    }
    return number;
}

bool matches(const mode_information& mode, const graphics_mode_request& request) {
    return mode.horizontal_resolution == request.mode_or_width && mode.vertical_resolution == request.height &&
           (request.pixel_format < 0 || request.pixel_format == mode.pixel_format) &&
           (request.depth == ANY_DEPTH || request.depth == mode_color_depth(mode));
}

std::uint32_t select_mode_by_geometry(efi_graphics_output_protocol& output, const graphics_mode_request& request) {
    if (matches(*output.mode->info, request))
        return output.mode->mode;
    for (std::uint32_t number = 0; number < output.mode->max_mode; ++number) {
        if (const auto mode = query_other_usable_mode(output, number); mode && matches(*mode, request))
            return number;
    }
    log_message(LEVEL_ERROR "ERROR: Couldn't find requested mode\n");
    return output.mode->mode;
}

std::pair<std::uint32_t, std::uint8_t> area_then_depth(const mode_information& mode) {
    return {mode.horizontal_resolution * mode.vertical_resolution, mode_color_depth(mode)};
}

std::uint32_t select_largest_mode(efi_graphics_output_protocol& output) {
    std::uint32_t best = output.mode->mode;
    auto best_size = area_then_depth(*output.mode->info);
    for (std::uint32_t number = 0; number < output.mode->max_mode; ++number) {
        if (const auto mode = query_other_usable_mode(output, number); mode && area_then_depth(*mode) > best_size) {
            best = number;
            best_size = area_then_depth(*mode);
        }
    }
    return best;
}

const char* format_name(std::int32_t pixel_format) {
    switch (pixel_format) {
    case EFI_PIXEL_RGB:
        return "rgb";
    case EFI_PIXEL_BGR:
        return "bgr";
    case EFI_PIXEL_BIT_MASK:
        return "";
    case EFI_PIXEL_BLT_ONLY:
        return "blt";
    default:
        return "xxx";
    }
}

void print_mode_list(efi_graphics_output_protocol& output) {
    log_message("Available graphics modes are 0-%u\n", output.mode->max_mode - 1);
    console_write_utf8("  * = current mode\n  - = unusable mode\n");
    for (std::uint32_t number = 0; number < output.mode->max_mode; ++number) {
        const auto mode = query_mode(output, number);
        if (!mode)
            continue;
        // A depth of 0 prints as nothing.
        const int depth = mode->pixel_format == EFI_PIXEL_BIT_MASK ? mode_color_depth(*mode) : 0;
        log_message("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", number, number == output.mode->mode ? '*' : ' ',
                    is_usable(*mode) ? ' ' : '-', mode->horizontal_resolution, mode->vertical_resolution,
                    format_name(mode->pixel_format), depth);
    }

    console_write_utf8("\nPress any key to continue (or wait 10 seconds)\n");
    efi_input_key key;
    if (const auto status = wait_key_or_timeout(TEN_SECONDS, key); status != EFI_SUCCESS && status != EFI_TIMEOUT) {
        log_message(LEVEL_ERROR "ERROR: Unable to read key, continuing in 10 seconds\n");
        (void)boot_services().stall(TEN_SECONDS);
    }
}

} // namespace

std::uint32_t choose_graphics_mode(efi_graphics_output_protocol& output, const graphics_mode_request& request) {
    switch (request.kind) {
    case request_kind::mode_number:
        return select_numbered_mode(output, request.mode_or_width);
    case request_kind::geometry:
        return select_mode_by_geometry(output, request);
    case request_kind::largest:
        return select_largest_mode(output);
    case request_kind::list:
        print_mode_list(output);
        break;
    case request_kind::none:
        break;
    }
    return output.mode->mode;
}

} // namespace orvex
