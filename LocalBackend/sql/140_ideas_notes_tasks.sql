set client_min_messages = warning;
-- Saved ideas, the tag catalogue, notes, tasks and push tokens. Safe to run again.

create table if not exists public.planner_tags (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  organization_id uuid references public.organizations(id) on delete cascade,
  name text not null,
  color text not null default 'stone',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.planner_ideas (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  organization_id uuid references public.organizations(id) on delete cascade,
  title text not null default '',
  note text not null default '',
  platform text check (platform in ('youtube', 'instagram', 'tiktok', 'podcast', 'twitter', 'linkedin', 'other')),
  source text not null default 'web' check (source in ('extension', 'ios_shortcut', 'web')),
  source_url text,
  source_favicon text,
  voice_url text,
  voice_duration_seconds integer,
  image_url text,
  thumbnail_url text,
  thumbnail_width integer,
  thumbnail_height integer,
  thumbnail_status text,
  is_read boolean not null default false,
  is_favorited boolean not null default false,
  is_archived boolean not null default false,
  promoted_card_id uuid references public.planner_cards(id) on delete set null,
  promoted_at timestamptz,
  idempotency_key text,
  capture_metadata jsonb,
  tag_ids text[] not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists planner_ideas_user on public.planner_ideas (user_id, created_at desc);

-- A capture's key is unique for its user only, so a clash never tells one user another's keys.
alter table public.planner_ideas drop constraint if exists planner_ideas_idempotency_key_key;
create unique index if not exists planner_ideas_user_idempotency_key on public.planner_ideas (user_id, idempotency_key);

create table if not exists public.planner_notes (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  title text not null default '',
  body text not null default '',
  is_pinned boolean not null default false,
  sort_order integer not null default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.planner_todos (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  organization_id uuid references public.organizations(id) on delete cascade,
  title text not null default '',
  description text not null default '',
  planned_for_date date not null default current_date,
  sort_order integer not null default 0,
  completed_at timestamptz,
  due_date timestamptz,
  reminder_at timestamptz,
  reminder_notified_at timestamptz,
  priority integer not null default 0 check (priority between 0 and 3),
  gcal_sync_enabled boolean not null default false,
  gcal_event_id text,
  gcal_calendar_id text,
  gcal_sync_state text not null default 'idle' check (gcal_sync_state in ('idle', 'pending', 'synced', 'error')),
  gcal_synced_at timestamptz,
  gcal_last_error text,
  recurrence jsonb,
  recurrence_series_id uuid,
  recurrence_index integer,
  recurrence_next_id uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists planner_todos_user_day on public.planner_todos (user_id, planned_for_date, sort_order);

create table if not exists public.push_tokens (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  token text not null,
  platform text not null default 'macos',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (user_id, token)
);

select public.use_touch('planner_tags');
select public.use_touch('planner_ideas');
select public.use_touch('planner_notes');
select public.use_touch('planner_todos');
select public.use_touch('push_tokens');

select public.use_scoped_policies('planner_tags');
select public.use_scoped_policies('planner_ideas');
select public.use_scoped_policies('planner_todos');

-- The tag catalogue is managed (created, renamed, recoloured, deleted) by those who may delete.
drop policy if exists planner_tags_insert on public.planner_tags;
create policy planner_tags_insert on public.planner_tags for insert to authenticated
  with check (user_id = (select auth.uid()) and public.can_delete_scoped(user_id, organization_id));
drop policy if exists planner_tags_update on public.planner_tags;
create policy planner_tags_update on public.planner_tags for update to authenticated
  using (public.can_delete_scoped(user_id, organization_id)) with check (public.can_delete_scoped(user_id, organization_id));

-- Notes and push tokens are the user's own, never a workspace's.
alter table public.planner_notes enable row level security;
drop policy if exists planner_notes_own on public.planner_notes;
create policy planner_notes_own on public.planner_notes for all to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
alter table public.push_tokens enable row level security;
drop policy if exists push_tokens_own on public.push_tokens;
create policy push_tokens_own on public.push_tokens for all to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

select public.use_realtime('planner_tags', 'user_id', 'organization_id');
select public.use_realtime('planner_ideas', 'user_id', 'organization_id');
select public.use_realtime('planner_notes', 'user_id');
select public.use_realtime('planner_todos', 'user_id', 'organization_id');
