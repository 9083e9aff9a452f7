<?xml version="1.0" encoding="iso-8859-1"?>
<!-- The page of one day: TN and TX, the day's summary, wind directions and
     every sensor's extremes; links to its month, year and whole history. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="iso-8859-1" indent="yes"/>
  <!-- The unit texts the file gives with its summary values. -->
  <xsl:variable name="tunit">
    <xsl:choose>
      <xsl:when test="/statistics/tx/@max"><xsl:value-of select="substring-after(/statistics/tx/@max, ' ')"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="substring-after(/statistics/tx/@value, ' ')"/></xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <xsl:variable name="runit" select="substring-after(/statistics/total-rainfall/@value, ' ')"/>

  <xsl:template name="style">
    <style type="text/css">
      body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 14px; color: #24323f; background: #f4f6f9; margin: 0; padding: 16px 24px; }
      h1 { font-size: 22px; margin: 0 0 4px 0; }
      h2 { font-size: 16px; margin: 20px 0 6px 0; color: #33414f; }
      nav { margin: 0 0 12px 0; font-size: 13px; }
      nav a { margin-right: 14px; }
      a { color: #2b5f9e; text-decoration: none; }
      a:hover { text-decoration: underline; }
      table { border-collapse: collapse; background: #ffffff; border: 1px solid #c3ccd6; }
      th, td { padding: 3px 10px; border-bottom: 1px solid #e3e8ee; text-align: right; white-space: nowrap; }
      th { background: #e8edf3; font-weight: bold; }
      td.name, th.name { text-align: left; }
      .map td { text-align: center; padding: 4px 8px; }
      .map td.absent { color: #a0a9b3; }
      .graph { margin-top: 16px; }
      .graph img { border: 1px solid #c3ccd6; max-width: 100%; }
    </style>
  </xsl:template>

  <!-- A row of the summary table; the value keeps its unit text. -->
  <xsl:template name="row">
    <xsl:param name="label"/>
    <xsl:param name="value"/>
    <xsl:param name="when" select="''"/>
    <xsl:if test="string($value) != ''">
      <tr><td class="name"><xsl:value-of select="$label"/></td><td><xsl:value-of select="$value"/></td><td class="name"><xsl:value-of select="$when"/></td></tr>
    </xsl:if>
  </xsl:template>

  <xsl:template name="summary">
    <h2>Summary</h2>
    <table>
      <xsl:call-template name="row"><xsl:with-param name="label">Total rainfall</xsl:with-param><xsl:with-param name="value" select="total-rainfall/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Highest daily rainfall</xsl:with-param><xsl:with-param name="value" select="max-rainfall/@day"/><xsl:with-param name="when" select="max-rainfall/@day-date-text"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days of rain</xsl:with-param><xsl:with-param name="value" select="nb-days-of-rainfall/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Lowest temperature (TN)</xsl:with-param><xsl:with-param name="value" select="tn/@min | tn/@value"/><xsl:with-param name="when" select="tn/@min-date-text"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Mean of the daily minima</xsl:with-param><xsl:with-param name="value" select="t-min-mean/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Highest temperature (TX)</xsl:with-param><xsl:with-param name="value" select="tx/@max | tx/@value"/><xsl:with-param name="when" select="tx/@max-date-text"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Mean of the daily maxima</xsl:with-param><xsl:with-param name="value" select="t-max-mean/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days of frost (below 0)</xsl:with-param><xsl:with-param name="value" select="nb-days-of-freeze/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days below -5</xsl:with-param><xsl:with-param name="value" select="nb-days-of-5-freeze/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days below -10</xsl:with-param><xsl:with-param name="value" select="nb-days-of-10-freeze/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days above 25</xsl:with-param><xsl:with-param name="value" select="nb-days-of-25-heat/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days above 30</xsl:with-param><xsl:with-param name="value" select="nb-days-of-heat/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days above 35</xsl:with-param><xsl:with-param name="value" select="nb-days-of-35-heat/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days of heat index 30 to 35</xsl:with-param><xsl:with-param name="value" select="nb-days-of-30-heat-index/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Days of heat index 35 and more</xsl:with-param><xsl:with-param name="value" select="nb-days-of-35-heat-index/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Tropical nights</xsl:with-param><xsl:with-param name="value" select="nb-tropical-nights/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Sunny days</xsl:with-param><xsl:with-param name="value" select="nb-days-of-sunshine/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Windy days</xsl:with-param><xsl:with-param name="value" select="nb-days-of-wind/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Hours of sunshine</xsl:with-param><xsl:with-param name="value" select="concat(nb-hours-of-sunshine/@value, ' h')"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Solar energy</xsl:with-param><xsl:with-param name="value" select="concat(total-solar-energy/@value, ' kWh/m²')"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Heating degree days</xsl:with-param><xsl:with-param name="value" select="heat-degree-days/@value"/></xsl:call-template>
      <xsl:call-template name="row"><xsl:with-param name="label">Cooling degree days</xsl:with-param><xsl:with-param name="value" select="cool-degree-days/@value"/></xsl:call-template>
    </table>
  </xsl:template>

  <xsl:template name="wind">
    <xsl:for-each select="wind-direction-distribution">
      <h2>Wind directions (% of the time)</h2>
      <table>
        <tr><xsl:for-each select="@*"><th><xsl:value-of select="translate(name(), 'nesw', 'NESW')"/></th></xsl:for-each></tr>
        <tr><xsl:for-each select="@*"><td><xsl:value-of select="."/></td></xsl:for-each></tr>
      </table>
    </xsl:for-each>
  </xsl:template>

  <!-- The unit of a probe, from the units the summary shows. -->
  <xsl:template name="probe-unit">
    <xsl:variable name="n" select="name()"/>
    <xsl:choose>
      <xsl:when test="contains($n, 'temperature') or $n = 'dew_point' or $n = 'wind_chill' or $n = 'heat_index'"><xsl:value-of select="$tunit"/></xsl:when>
      <xsl:when test="contains($n, 'rainfall')"><xsl:value-of select="$runit"/></xsl:when>
      <xsl:when test="contains($n, 'humidity')">%</xsl:when>
      <xsl:when test="$n = 'solar_radiation'">W/m²</xsl:when>
      <xsl:when test="$n = 'wind_direction'"></xsl:when>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="probes">
    <xsl:param name="aggregated" select="true()"/>
    <h2>Measurements</h2>
    <table>
      <tr>
        <th class="name">Sensor</th><th>Unit</th><th>Mean</th>
        <th>Highest</th><th class="name">at</th>
        <xsl:if test="$aggregated"><th>Lowest high</th></xsl:if>
        <th>Lowest</th><th class="name">at</th>
        <xsl:if test="$aggregated"><th>Highest low</th></xsl:if>
        <th>Rise in 3 h</th><th>Fall in 3 h</th>
      </tr>
      <xsl:for-each select="*[(@mean or @max) and not(self::tx)]">
        <tr>
          <td class="name"><xsl:value-of select="translate(name(), '_', ' ')"/></td>
          <td class="name"><xsl:call-template name="probe-unit"/></td>
          <td><xsl:value-of select="@mean"/></td>
          <td><xsl:value-of select="@max"/></td><td class="name"><xsl:value-of select="@max-date-text"/></td>
          <xsl:if test="$aggregated"><td><xsl:value-of select="@minmax"/></td></xsl:if>
          <td><xsl:value-of select="@min"/></td><td class="name"><xsl:value-of select="@min-date-text"/></td>
          <xsl:if test="$aggregated"><td><xsl:value-of select="@maxmin"/></td></xsl:if>
          <td><xsl:value-of select="@max-pos-var"/></td><td><xsl:value-of select="@max-neg-var"/></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template match="/statistics">
    <html>
      <head>
        <title><xsl:value-of select="concat(@str-day, ' ', @day, ' ', @str-month, ' ', @year)"/></title>
        <xsl:call-template name="style"/>
      </head>
      <body>
        <nav>
          <a href="{concat(@year, '_', @month, '.xml')}"><xsl:value-of select="concat(@str-month, ' ', @year)"/></a>
          <a href="../{@year}.xml"><xsl:value-of select="@year"/></a>
          <a href="../../Full.xml">Whole history</a>
        </nav>
        <h1><xsl:value-of select="concat(@str-day, ' ', @day, ' ', @str-month, ' ', @year)"/></h1>
        <table>
          <tr><td class="name">Minimum (TN, from 18 h the day before)</td><td><xsl:value-of select="tn/@value"/></td></tr>
          <tr><td class="name">Maximum (TX, to 6 h the day after)</td><td><xsl:value-of select="tx/@value"/></td></tr>
        </table>
        <xsl:call-template name="summary"/>
        <xsl:call-template name="wind"/>
        <xsl:call-template name="probes"><xsl:with-param name="aggregated" select="false()"/></xsl:call-template>
        <div class="graph"><img src="{concat('graph-day-1-', @day, '.png')}" alt="" onerror="this.style.display='none'"/></div>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
