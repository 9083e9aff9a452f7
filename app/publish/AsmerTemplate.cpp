#include "AsmerTemplate.h"

#include <vector>

namespace {

std::string BuildTemplate() {
    std::vector<std::string> fields;
    const auto dashes = [&](int count) {
        for (int i = 0; i < count; ++i)
            fields.emplace_back("---");
    };
    // A marker field read by the network's own page: an HTML comment.
    const auto comment = [&](const char* name) { fields.push_back(std::string("<") + name + ">"); };
    fields.insert(fields.end(), {"$CurrentDate[%Hh%M]", "$CurrentDate[%A %d %B %Y]",
                                 "$Current[outdoor_temperature]", "$Current[outdoor_humidity]",
                                 "$Current[dew_point]", "$Current[heat_index]",
                                 "$Current[wind_chill]", "$Current[relative_pressure]"});
    dashes(3);  // 8-10
    fields.insert(fields.end(), {"$Stats[Day,Min,outdoor_temperature]",
                                 "$Stats[Day,MinDate,outdoor_temperature,%Hh%M]"});
    comment("!--hiOutsideTemp--");  // 13
    fields.insert(
        fields.end(),
        {"$Stats[Day,Max,outdoor_temperature]", "$Stats[Day,MaxDate,outdoor_temperature,%Hh%M]",
         "$Stats[Day,Min,outdoor_humidity]", "$Stats[Day,MinDate,outdoor_humidity,%Hh%M]",
         "$Stats[Day,Max,outdoor_humidity]", " $Stats[Day,MaxDate,outdoor_humidity,%Hh%M]",
         "$Stats[Day,Min,dew_point]", "$Stats[Day,MinDate,dew_point,%Hh%M]",
         "$Stats[Day,Max,dew_point]", "$Stats[Day,MaxDate,dew_point,%Hh%M]",
         "$Stats[Day,Max,heat_index]", "$Stats[Day,MaxDate,heat_index,%Hh%M]"});
    comment("!--lowWindchill--");  // 26
    fields.insert(
        fields.end(),
        {"$Stats[Day,Min,wind_chill]", "$Stats[Day,MinDate,wind_chill,%Hh%M]",
         "$Stats[Day,Min,relative_pressure]", "$Stats[Day,MinDate,relative_pressure,%Hh%M]",
         "$Stats[Day,Max,relative_pressure]", "$Stats[Day,MaxDate,relative_pressure,%Hh%M]"});
    dashes(5);                    // 33-37
    comment("!--hiTempTime2--");  // 38
    dashes(5);                    // 39-43
    fields.insert(fields.end(),
                  {"$Current[wind_speed]", "$Current[wind_direction]", "$Stats[Day,Max,wind_speed]",
                   "$Stats[Day,Max,wind_gust]", "$Stats[Day,MaxDate,wind_gust,%Hh%M]",
                   "$Current[rainfall_1h]", "$Stats[Day,Max,rainfall_1h]",
                   "$Stats[Day,MaxDate,rainfall_1h,%Hh%M]"});
    comment("!--stormRain--");  // 52
    fields.insert(fields.end(),
                  {"$Current[rainfall_24h]", "$Cumul[relative_rainfall]", "---",
                   "$Stats[Month,relative_rainfall]", "---", "$Stats[Year,relative_rainfall]"});
    dashes(5);                           // 59-63
    comment("!--lowMonthlyHumidity--");  // 64
    dashes(19);                          // 65-83
    comment("!--hiMonthlyWindSpeed--");  // 84
    dashes(9);                           // 85-93
    fields.emplace_back("end");          // 94

    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += "|";
        text += fields[i];
    }
    return text;
}

}  // namespace

const std::string& AsmerTemplate() {
    static const std::string text = BuildTemplate();
    return text;
}
